// Error numbers of error records and the bits of validation masks.
#pragma once

namespace Forms::Engine {

// Error numbers of error records.
enum ErrorNumber : int
{
    kErrFieldContent = 1,
    kErrMandatoryEmpty = 2,
    kErrMissingSet = 3,
    kErrDescriptorPosition = 4,
    kErrUnknownSet = 5,
    kErrSetOrder = 6,
    kErrSetRepeated = 7,
    kErrTooManyFields = 8,
    kErrNotTerminated = 9,
    kErrOutsideText = 10,
    kErrSubfieldContent = 11,
    kErrMessageId = 12,
    kErrDescriptorsCorrected = 13,
    kErrBinaryDecode = 15,
    kErrUnknownDescriptor = 28,
};

// Validation mask bits.
enum ValidationMask : int
{
    kCheckSets = 1,
    kCheckFieldCount = 2,
    kCheckFieldFormat = 4,
    kCheckMandatoryFields = 8,
    kCheckLegalValues = 16,
    kCheckFixedValues = 32,
    kCheckAll = 63,
};

} // namespace Forms::Engine
