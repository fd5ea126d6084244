/*
 * Resets the message handling group header and validates values for its setters. Reset clears each
 * fixed array entry by entry, not only the counts, so markings, references and key tokens from an
 * earlier message do not linger past a shorter one. Each setter gives SetChecked the value, its
 * bit width, whether -1 is allowed and its result code. SetChecked writes the member only after
 * Mil47001FitsBits accepts the value.
 */
#include "base/mil47001/Mil47001Header.h"

#include "base/mil47001/Mil47001Codes.h"

namespace Mil47001 {

namespace {

// A rejected value leaves the member unchanged and returns the given code, so the earlier value
// survives an error.
int SetChecked(int& member, int value, int bits, bool absentAllowed, int code) noexcept
{
    if (!Mil47001FitsBits(value, bits, absentAllowed)) {
        return code;
    }
    member = value;
    return 0;
}

} // namespace

void Mil47001Header::Reset() noexcept
{
    userMessageFormat = -1;
    messageStandardVersion = -1;
    messageSubtype = -1;
    functionalAreaDesignator = -1;
    messageNumber = -1;
    Mil47001SetAbsent(fileName);
    messageSize = -1;
    // The operation indicator starts at 0 rather than -1, so a new header already carries a value
    // for it.
    operationIndicator = 0;
    retransmitIndicator = false;
    messagePrecedenceCode = -1;
    securityClassification = -1;
    controlReleaseMarkingsPresent = false;
    // The count goes to 0 and every slot is cleared as well, so no entry past the count holds old
    // data.
    markingCount = 0;
    for (auto& marking : markings) {
        marking = Mil47001Marking{};
    }
    originatorDtg.Reset();
    perishabilityDtg.Reset();
    machineAcknowledge = false;
    operatorAcknowledge = false;
    operatorReply = false;
    responseDtg.Reset();
    receiptCompliance = -1;
    cantcoReasonCode = -1;
    cantproReasonCode = -1;
    Mil47001SetAbsent(replyAmplification);
    referenceCount = 0;
    for (auto& reference : references) {
        reference.Reset();
    }
    messageIdentificationPresent = false;
    originatorDtgPresent = false;
    perishabilityDtgPresent = false;
    acknowledgementRequestPresent = false;
    responseDataPresent = false;
    messageSecurityPresent = false;
    // Each security item has a presence flag, a length and data, and all three are reset together.
    securityParametersInformation = 0;
    keyingMaterialPresent = false;
    keyingMaterialIdLength = 0;
    Mil47001SetAbsent(keyingMaterialId);
    cryptoInitializationPresent = false;
    cryptoInitializationLength = 0;
    Mil47001SetAbsent(cryptoInitialization);
    keyTokenPresent = false;
    keyTokenLength = 0;
    // All 17 token slots are cleared whatever keyTokenCount held before.
    for (auto& token : keyTokens) {
        Mil47001SetAbsent(token);
    }
    keyTokenCount = 0;
    authenticationDataAPresent = false;
    authenticationDataALength = 0;
    Mil47001SetAbsent(authenticationDataA);
    authenticationDataBPresent = false;
    authenticationDataBLength = 0;
    Mil47001SetAbsent(authenticationDataB);
    signedAcknowledgeRequest = false;
    securityPaddingPresent = false;
    securityPaddingLength = 0;
    Mil47001SetAbsent(securityPadding);
}

int Mil47001Header::SetUserMessageFormat(int value) noexcept
{
    // This field has no absent form, so -1 is refused along with values that do not fit in 4 bits.
    return SetChecked(userMessageFormat, value, 4, false, MIL47001_P_BAD_USER_MESSAGE_FORMAT);
}

int Mil47001Header::SetMessageStandardVersion(int value) noexcept
{
    // The code returned here is defined in the enum itself, so Mil47001ResultText gives "Unknown
    // error" for it.
    return SetChecked(messageStandardVersion, value, 4, true, MIL47001_P_BAD_MESSAGE_STANDARD_VERSION);
}

int Mil47001Header::SetFunctionalAreaDesignator(int value) noexcept
{
    return SetChecked(functionalAreaDesignator, value, 4, false, MIL47001_P_BAD_FUNCTIONAL_AREA_DESIGNATOR);
}

int Mil47001Header::SetMessageNumber(int value) noexcept
{
    return SetChecked(messageNumber, value, 7, false, MIL47001_P_BAD_MESSAGE_NUMBER);
}

int Mil47001Header::SetMessageSize(int value) noexcept
{
    // 20 bits cover 0 to 1048575, the same bound as kMaxMessageSize.
    return SetChecked(messageSize, value, 20, true, MIL47001_P_BAD_MESSAGE_SIZE);
}

int Mil47001Header::SetOperationIndicator(int value) noexcept
{
    // -1 is accepted here even though Reset starts this field at 0.
    return SetChecked(operationIndicator, value, 2, true, MIL47001_P_BAD_OPERATION_INDICATOR);
}

int Mil47001Header::SetMessagePrecedenceCode(int value) noexcept
{
    return SetChecked(messagePrecedenceCode, value, 3, true, MIL47001_P_BAD_MESSAGE_PRECEDENCE_CODE);
}

int Mil47001Header::SetSecurityClassification(int value) noexcept
{
    return SetChecked(securityClassification, value, 2, true, MIL47001_P_BAD_SECURITY_CLASSIFICATION_CODE);
}

} // namespace Mil47001
