// The one list of MIL-STD-2045-47001 result codes: X(code, name, text, header field). Included by
// Mil47001Codes.h (constants) and Mil47001Codes.cpp (lookup table); a null text means the name is
// the text. Rows stand in table order: by code, except 10118 and 10119 before 10115. The row of
// code 0 ("ERROR_UNKNOWN") is added by the table itself, as 0 is also the success value.
// NOLINTBEGIN
#define MIL47001_RESULT_ROWS(X)                                                                              \
    X(10000, MIL47001_P_OUT_OF_MEMORY, "Out of memory", 0)                                                   \
    X(10001, MIL47001_P_INPUT_TOO_SHORT, "Input too short", 0)                                               \
    X(10002, MIL47001_P_TOO_MANY_REFERENCES, "Too many references", 0)                                       \
    X(10003, MIL47001_P_UNSUPPORTED_VERSION, "Unsupported version", 0)                                       \
    X(10004, MIL47001_P_UNSUPPORTED_COMPRESSION, "Unsupported compression", 0)                               \
    X(10005, MIL47001_P_USER_MESSAGE_FORMAT_UNDEFINED, "User message format undefined", 0)                   \
    X(10007, MIL47001_P_FUNCTIONAL_AREA_DESIGNATOR_UNDEFINED, "Functional area designator undefined", 0)     \
    X(10008, MIL47001_P_MESSAGE_NUMBER_UNDEFINED, "Message number undefined", 0)                             \
    X(10009, MIL47001_P_MESSAGE_SIZE_UNDEFINED, "Message size undefined", 0)                                 \
    X(10010, MIL47001_P_OPERATION_INDICATOR_UNDEFINED, "Operation indicator undefined", 26)                  \
    X(10011, MIL47001_P_RECEIPT_COMPLIANCE_UNDEFINED, "Missing Receipt/compliance", 28)                      \
    X(10012, MIL47001_P_NO_MESSAGES_ADDED, "No messages added", 0)                                           \
    X(10013, MIL47001_P_TOO_MANY_MESSAGES, "Too many messages", 0)                                           \
    X(10014, MIL47001_P_ACKNOWLEDGED_DTG_MISSING, nullptr, 63)                                               \
    X(10015, MIL47001_P_BAD_REFERENCE_NUMBER, nullptr, 7)                                                    \
    X(10016, MIL47001_P_BAD_NAME, nullptr, 7)                                                                \
    X(10017, MIL47001_P_BAD_ORIGINATOR_REFERENCE_NUMBER, nullptr, 7)                                         \
    X(10018, MIL47001_P_BAD_ORIGINATOR_NAME, nullptr, 7)                                                     \
    X(10019, MIL47001_P_BAD_RECIPIENT_REFERENCE_NUMBER, nullptr, 10)                                         \
    X(10020, MIL47001_P_BAD_RECIPIENT_NAME, nullptr, 10)                                                     \
    X(10021, MIL47001_P_BAD_INFO_REFERENCE_NUMBER, nullptr, 10)                                              \
    X(10022, MIL47001_P_BAD_INFO_NAME, nullptr, 10)                                                          \
    X(10023, MIL47001_P_BAD_REFERENCED_REFERENCE_NUMBER, nullptr, 0)                                         \
    X(10024, MIL47001_P_BAD_REFERENCED_REFERENCE_NUMBER_1, nullptr, 35)                                      \
    X(10025, MIL47001_P_BAD_REFERENCED_REFERENCE_NUMBER_2, nullptr, 42)                                      \
    X(10026, MIL47001_P_BAD_REFERENCED_REFERENCE_NUMBER_3, nullptr, 49)                                      \
    X(10027, MIL47001_P_BAD_REFERENCED_REFERENCE_NUMBER_4, nullptr, 56)                                      \
    X(10028, MIL47001_P_BAD_REFERENCED_NAME, nullptr, 0)                                                     \
    X(10029, MIL47001_P_BAD_REFERENCED_NAME_1, nullptr, 35)                                                  \
    X(10030, MIL47001_P_BAD_REFERENCED_NAME_2, nullptr, 42)                                                  \
    X(10031, MIL47001_P_BAD_REFERENCED_NAME_3, nullptr, 49)                                                  \
    X(10032, MIL47001_P_BAD_REFERENCED_NAME_4, nullptr, 56)                                                  \
    X(10033, MIL47001_P_BAD_DTG, nullptr, 0)                                                                 \
    X(10034, MIL47001_P_BAD_ORIGINATOR_DTG, "Invalid preparation date/time", 2)                              \
    X(10035, MIL47001_P_BAD_PERISHABILITY_DTG, "Invalid perishability date/time", 0)                         \
    X(10036, MIL47001_P_BAD_ACKNOWLEDGED_DTG,                                                                \
      "Invalid date/time of message being acknowledged (Error in DTG, month or year field)", 63)             \
    X(10037, MIL47001_P_BAD_REFERENCED_DTG,                                                                  \
      "Invalid date/time of referenced message (Error in DTG, month or year field)", 0)                      \
    X(10038, MIL47001_P_BAD_REFERENCED_DTG_1, nullptr, 35)                                                   \
    X(10039, MIL47001_P_BAD_REFERENCED_DTG_2, nullptr, 42)                                                   \
    X(10040, MIL47001_P_BAD_REFERENCED_DTG_3, nullptr, 49)                                                   \
    X(10041, MIL47001_P_BAD_REFERENCED_DTG_4, nullptr, 56)                                                   \
    X(10042, MIL47001_P_BAD_ORIGINATOR_DTG_EXTENSION, nullptr, 2)                                            \
    X(10043, MIL47001_P_BAD_ACKNOWLEDGED_DTG_EXTENSION, nullptr, 63)                                         \
    X(10044, MIL47001_P_BAD_REFERENCED_DTG_EXTENSION, nullptr, 0)                                            \
    X(10045, MIL47001_P_BAD_REFERENCED_DTG_EXTENSION_1, nullptr, 35)                                         \
    X(10046, MIL47001_P_BAD_REFERENCED_DTG_EXTENSION_2, nullptr, 42)                                         \
    X(10047, MIL47001_P_BAD_REFERENCED_DTG_EXTENSION_3, nullptr, 49)                                         \
    X(10048, MIL47001_P_BAD_REFERENCED_DTG_EXTENSION_4, nullptr, 56)                                         \
    X(10049, MIL47001_P_BAD_USER_MESSAGE_FORMAT, "Invalid user message format", 0)                           \
    X(10050, MIL47001_P_BAD_FUNCTIONAL_AREA_DESIGNATOR, "Invalid functional area designator", 0)             \
    X(10051, MIL47001_P_BAD_FUNCTIONAL_AREA_DESIGNATOR_1, nullptr, 35)                                       \
    X(10052, MIL47001_P_BAD_FUNCTIONAL_AREA_DESIGNATOR_2, nullptr, 42)                                       \
    X(10053, MIL47001_P_BAD_FUNCTIONAL_AREA_DESIGNATOR_3, nullptr, 49)                                       \
    X(10054, MIL47001_P_BAD_FUNCTIONAL_AREA_DESIGNATOR_4, nullptr, 56)                                       \
    X(10055, MIL47001_P_BAD_MESSAGE_NUMBER, "Invalid message number", 0)                                     \
    X(10056, MIL47001_P_BAD_MESSAGE_NUMBER_1, nullptr, 35)                                                   \
    X(10057, MIL47001_P_BAD_MESSAGE_NUMBER_2, nullptr, 42)                                                   \
    X(10058, MIL47001_P_BAD_MESSAGE_NUMBER_3, nullptr, 49)                                                   \
    X(10059, MIL47001_P_BAD_MESSAGE_NUMBER_4, nullptr, 56)                                                   \
    X(10060, MIL47001_P_BAD_MESSAGE_SUBTYPE, nullptr, 0)                                                     \
    X(10061, MIL47001_P_FILENAME_TOO_LONG, nullptr, 0)                                                       \
    X(10062, MIL47001_P_FILENAME_INVALID_CHAR, nullptr, 0)                                                   \
    X(10063, MIL47001_P_CONTROL_RELEASE_MARKING_INVALID_CHAR, nullptr, 27)                                   \
    X(10064, MIL47001_P_BAD_MESSAGE_SIZE, "Invalid message size", 0)                                         \
    X(10065, MIL47001_P_BAD_OPERATION_INDICATOR, "Invalid operation indicator", 26)                          \
    X(10066, MIL47001_P_BAD_MESSAGE_PRECEDENCE_CODE, "Invalid message precedence code", 5)                   \
    X(10067, MIL47001_P_BAD_SECURITY_CLASSIFICATION_CODE, "Invalid security classification code", 1)         \
    X(10068, MIL47001_P_BAD_CONTROL_RELEASE_MARKING, "Invalid control/release marking", 27)                  \
    X(10069, MIL47001_P_BAD_RECEIPT_COMPLIANCE, nullptr, 28)                                                 \
    X(10070, MIL47001_P_BAD_CANTCO_REASON_CODE, nullptr, 29)                                                 \
    X(10071, MIL47001_P_BAD_CANTPRO_REASON_CODE, nullptr, 30)                                                \
    X(10072, MIL47001_P_REPLY_AMPLIFICATION_TOO_LONG, nullptr, 31)                                           \
    X(10073, MIL47001_P_REPLY_AMPLIFICATION_INVALID_CHAR, nullptr, 31)                                       \
    X(10074, MIL47001_P_INDEX_OUT_OF_RANGE, "Index out of range", 0)                                         \
    X(10075, MIL47001_P_ORIGINATOR_UNIT_UNDEFINED, nullptr, 7)                                               \
    X(10076, MIL47001_P_RECIPIENT_UNIT_UNDEFINED, nullptr, 10)                                               \
    X(10077, MIL47001_P_INFO_UNIT_UNDEFINED, nullptr, 10)                                                    \
    X(10078, MIL47001_P_REFERENCED_UNIT_UNDEFINED, nullptr, 0)                                               \
    X(10079, MIL47001_P_REFERENCED_UNIT_UNDEFINED_1, nullptr, 35)                                            \
    X(10080, MIL47001_P_REFERENCED_UNIT_UNDEFINED_2, nullptr, 42)                                            \
    X(10081, MIL47001_P_REFERENCED_UNIT_UNDEFINED_3, nullptr, 49)                                            \
    X(10082, MIL47001_P_REFERENCED_UNIT_UNDEFINED_4, nullptr, 56)                                            \
    X(10083, MIL47001_P_ORIGINATOR_UNIT_MUTUALLY_DEFINED, nullptr, 7)                                        \
    X(10084, MIL47001_P_RECIPIENT_UNIT_MUTUALLY_DEFINED, nullptr, 10)                                        \
    X(10085, MIL47001_P_INFO_UNIT_MUTUALLY_DEFINED, nullptr, 10)                                             \
    X(10086, MIL47001_P_REFERENCED_UNIT_MUTUALLY_DEFINED, nullptr, 0)                                        \
    X(10087, MIL47001_P_REFERENCED_UNIT_MUTUALLY_DEFINED_1, nullptr, 35)                                     \
    X(10088, MIL47001_P_REFERENCED_UNIT_MUTUALLY_DEFINED_2, nullptr, 42)                                     \
    X(10089, MIL47001_P_REFERENCED_UNIT_MUTUALLY_DEFINED_3, nullptr, 49)                                     \
    X(10090, MIL47001_P_REFERENCED_UNIT_MUTUALLY_DEFINED_4, nullptr, 56)                                     \
    X(10091, MIL47001_P_DTG_EXTENSION_NOT_ALLOWED, nullptr, 0)                                               \
    X(10092, MIL47001_P_PERISHABILITY_TIME_OUT, nullptr, 0)                                                  \
    X(10093, MIL47001_P_ORIGINAL_NEED_BODY, nullptr, 11)                                                     \
    X(10094, MIL47001_P_ACKNOWLEDGEMENT_CANT_HAVE_BODY, nullptr, 11)                                         \
    X(10095, MIL47001_P_ACKNOWLEDGEMENT_CANT_HAVE_ACK_REQUEST, nullptr, 0)                                   \
    X(10096, MIL47001_P_ACKNOWLEDGEMENT_CANT_HAVE_PERISH_TIME, nullptr, 0)                                   \
    X(10097, MIL47001_P_BINARY_CANT_HAVE_G4, nullptr, 0)                                                     \
    X(10098, MIL47001_P_FORWARD_CANT_HAVE_G4, nullptr, 0)                                                    \
    X(10099, MIL47001_P_FORWARD_NEED_BODY, nullptr, 11)                                                      \
    X(10100, MIL47001_P_COMPRESSED_MESSAGE_CANT_HAVE_G8, nullptr, 0)                                         \
    X(10101, MIL47001_P_COMPRESSED_MESSAGE_NEED_BODY, nullptr, 11)                                           \
    X(10102, MIL47001_P_G7_PRESENT_WITHOUT_ORIGINATOR, nullptr, 0)                                           \
    X(10103, MIL47001_P_INFO_WITHOUT_RECIPIENT, nullptr, 10)                                                 \
    X(10104, MIL47001_P_CANTCO_REASON_CODE_NOT_ALLOWED, nullptr, 29)                                         \
    X(10105, MIL47001_P_CANTPRO_REASON_CODE_NOT_ALLOWED, nullptr, 30)                                        \
    X(10106, MIL47001_P_REPLY_AMPLIFICATION_NOT_ALLOWED, nullptr, 31)                                        \
    X(10107, MIL47001_P_ACK_REQUEST_WITHOUT_ORIGINATOR, nullptr, 0)                                          \
    X(10108, MIL47001_P_ACK_REQUEST_WITHOUT_URN_AND_UNIT_NAME, nullptr, 0)                                   \
    X(10109, MIL47001_P_ONLY_ONE_MESSAGE_SUPPORTED, nullptr, 0)                                              \
    X(10110, MIL47001_P_LZW_COMPRESSION_FAILED, nullptr, 0)                                                  \
    X(10111, MIL47001_P_LZ77_COMPRESSION_FAILED, nullptr, 0)                                                 \
    X(10112, MIL47001_P_LZW_DECOMPRESSION_FAILED, nullptr, 0)                                                \
    X(10113, MIL47001_P_LZ77_DECOMPRESSION_FAILED, nullptr, 0)                                               \
    X(10114, MIL47001_P_COMPRESSION_MUTUALLY_DEFINED, nullptr, 0)                                            \
    X(10118, MIL47001_P_SECURITY_CLASSIFICATION_UNDEFINED, "Security classification undefined", 1)           \
    X(10119, MIL47001_P_MESSAGE_PRECEDENCE_CODE_UNDEFINED, "Message precedence code undefined", 5)           \
    X(10115, MIL47001_P_TOO_MANY_RECIPIENTS_OR_INFO,                                                         \
      "No more than 16 receipients and information addresses supported by 47001 protocol", 10)               \
    X(10116, MIL47001_P_SEVERAL_ATOMIC_MESSAGES, nullptr, 0)                                                 \
    X(10117, MIL47001_P_INVALID_NUMBER_OF_ATTACHED_MESSAGES, nullptr, 0)                                     \
    X(10120, MIL47001_P_TOO_MANY_CONTROL_RELEASE_MARKINGS,                                                   \
      "No more than 4 control/release markings supported by 47001 protocol.", 27)                            \
    X(10121, MIL47001_P_BAD_SECURITY_PARAMS_INFO, nullptr, 0)                                                \
    X(10122, MIL47001_P_BAD_KEYING_MATERIAL_ID_LENGTH, nullptr, 94)                                          \
    X(10123, MIL47001_P_BAD_KEYING_MATERIAL_ID_CHAR, nullptr, 94)                                            \
    X(10124, MIL47001_P_KEYING_MATERIAL_ID_TOO_LONG, nullptr, 94)                                            \
    X(10125, MIL47001_P_BAD_KEY_TOKEN_LENGTH, nullptr, 95)                                                   \
    X(10126, MIL47001_P_NO_KEY_TOKENS, "No key tokens.", 95)                                                 \
    X(10127, MIL47001_P_KEY_TOKEN_TOO_LONG, nullptr, 95)                                                     \
    X(10128, MIL47001_P_BAD_KEY_TOKEN_CHAR, nullptr, 95)                                                     \
    X(10129, MIL47001_P_BAD_CRYPTOGRAPHIC_INITIALIZATION_LENGTH, nullptr, 96)                                \
    X(10130, MIL47001_P_BAD_CRYPTOGRAPHIC_INITIALIZATION_CHAR, nullptr, 96)                                  \
    X(10131, MIL47001_P_CRYPTOGRAPHIC_INITIALIZATION_TOO_LONG, nullptr, 96)                                  \
    X(10132, MIL47001_P_BAD_AUTHENTICATION_DATA_A_LENGTH, nullptr, 97)                                       \
    X(10133, MIL47001_P_BAD_AUTHENTICATION_DATA_A_CHAR, nullptr, 97)                                         \
    X(10134, MIL47001_P_AUTHENTICATION_DATA_A_TOO_LONG, nullptr, 97)                                         \
    X(10135, MIL47001_P_BAD_AUTHENTICATION_DATA_B_LENGTH, nullptr, 98)                                       \
    X(10136, MIL47001_P_BAD_AUTHENTICATION_DATA_B_CHAR, nullptr, 98)                                         \
    X(10137, MIL47001_P_AUTHENTICATION_DATA_B_TOO_LONG, nullptr, 98)                                         \
    X(10138, MIL47001_P_BAD_MESSAGE_SECURITY_PADDING_LENGTH, nullptr, 99)                                    \
    X(10139, MIL47001_P_MESSAGE_SECURITY_PADDING_TOO_LONG, nullptr, 99)                                      \
    X(10140, MIL47001_P_BAD_MESSAGE_SECURITY_PADDING_CHAR, nullptr, 99)                                      \
    X(10141, MIL47001_P_BAD_ZERO_PADDING, nullptr, 0)
// NOLINTEND
