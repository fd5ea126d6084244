// The message handling group of one MIL-STD-2045-47001 message: the header record with its
// absent values, validating setters, and its bit coding (in Mil47001HeaderCodec.cpp).
#pragma once

#include "base/mil47001/Mil47001Records.h"

namespace Mil47001 {

class Mil47001ResultList;
class BittyBufferReader;
class BittyBufferWriter;

class Mil47001Header
{
public:
    static constexpr int kMaxMarkings = 16;
    static constexpr int kMaxReferences = 4;
    static constexpr int kMaxKeyTokens = 17;
    static constexpr std::size_t kFileNameMax = 64;
    static constexpr std::size_t kReplyAmplificationMax = 50;
    static constexpr std::size_t kKeyingMaterialIdMax = 9;
    static constexpr std::size_t kCryptoInitializationMax = 146;
    static constexpr std::size_t kKeyTokenMax = 137;
    static constexpr std::size_t kAuthenticationDataMax = 1170;
    static constexpr std::size_t kSecurityPaddingMax = 291;
    static constexpr int kMaxMessageSize = (1 << 20) - 1;

    Mil47001Header() noexcept { Reset(); }

    // Every member to its absent value; the operation indicator to 0.
    void Reset() noexcept;

    // Validating setters: each stores the value only when it passes and returns 0 or its code.
    int SetUserMessageFormat(int value) noexcept;        // 0-15, else 10049
    int SetMessageStandardVersion(int value) noexcept;   // 0-15 or -1, else 10006
    int SetFunctionalAreaDesignator(int value) noexcept; // 0-15, else 10050
    int SetMessageNumber(int value) noexcept;            // 0-127, else 10055
    int SetMessageSize(int value) noexcept;              // 0 to 2^20-1 or -1, else 10064
    int SetOperationIndicator(int value) noexcept;       // 0-3 or -1, else 10065
    int SetMessagePrecedenceCode(int value) noexcept;    // 0-7 or -1, else 10066
    int SetSecurityClassification(int value) noexcept;   // 0-3 or -1, else 10067
    void SetMessageIdentificationPresent(bool present) noexcept { messageIdentificationPresent = present; }

    // A response data group with a receipt/compliance value: such a message carries no user data.
    bool IsAcknowledgement() const noexcept { return responseDataPresent && receiptCompliance != -1; }

    // Writes the message handling group; messageSize is the size to announce (-1: none). Codes go
    // to the result list; returns its first code.
    int Encode(BittyBufferWriter& writer, Mil47001ResultList& results, int messageSize) const;
    // Reads the message handling group into this (reset) header. Never reads past the input and
    // never stores more entries than the arrays hold; returns the list's first code.
    int Decode(BittyBufferReader& reader, Mil47001ResultList& results);

    int userMessageFormat;        // 4 bits; 2 is VMF
    int messageStandardVersion;   // 4 bits
    int messageSubtype;           // 7 bits
    int functionalAreaDesignator; // 4 bits
    int messageNumber;            // 7 bits
    char fileName[kFileNameMax + 1];
    int messageSize; // 20 bits
    int operationIndicator;
    bool retransmitIndicator;
    int messagePrecedenceCode;
    int securityClassification;
    bool controlReleaseMarkingsPresent;
    int markingCount;
    Mil47001Marking markings[kMaxMarkings];
    Mil47001Dtg originatorDtg;
    Mil47001Dtg perishabilityDtg;
    bool machineAcknowledge;
    bool operatorAcknowledge;
    bool operatorReply;
    Mil47001Dtg responseDtg;
    int receiptCompliance;
    int cantcoReasonCode;
    int cantproReasonCode;
    char replyAmplification[kReplyAmplificationMax + 1];
    int referenceCount;
    Mil47001Reference references[kMaxReferences];
    // Group presence flags.
    bool messageIdentificationPresent;
    bool originatorDtgPresent;
    bool perishabilityDtgPresent;
    bool acknowledgementRequestPresent;
    bool responseDataPresent;
    bool messageSecurityPresent;
    // Message security group.
    int securityParametersInformation;
    bool keyingMaterialPresent;
    int keyingMaterialIdLength;
    char keyingMaterialId[kKeyingMaterialIdMax + 1];
    bool cryptoInitializationPresent;
    int cryptoInitializationLength;
    char cryptoInitialization[kCryptoInitializationMax + 1];
    bool keyTokenPresent;
    int keyTokenLength;
    char keyTokens[kMaxKeyTokens][kKeyTokenMax + 1];
    int keyTokenCount;
    bool authenticationDataAPresent;
    int authenticationDataALength;
    char authenticationDataA[kAuthenticationDataMax + 1];
    bool authenticationDataBPresent;
    int authenticationDataBLength;
    char authenticationDataB[kAuthenticationDataMax + 1];
    bool signedAcknowledgeRequest;
    bool securityPaddingPresent;
    int securityPaddingLength;
    char securityPadding[kSecurityPaddingMax + 1];
};

} // namespace Mil47001
