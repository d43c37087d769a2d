// The launcher's own translatable texts: the captions and texts of the DVD
// engine's error and warning boxes, stored exactly as their English defaults
// are written (backslash-n and trailing blanks included), since their keys are
// computed from those bytes.
#pragma once

#include "corvista/launcher/vq_abi.h"

namespace vq {

enum class LauncherText {
    ErrorCaption, // caption of DVD error messages
    WarningCaption, // caption of DVD warning messages
    DvdError1, // DVD error 1, unexpected error
    DvdError3, // DVD error 3, disc not valid for version 1.0
    DvdError4, // DVD error 4, disc not for the system region
    DvdError5, // DVD error 5, parental level too low
    DvdError7, // DVD error 7, system and decoder regions differ
    DvdError8, // DVD error 8, disc and decoder regions differ
    DvdWarning4, // DVD warning 4, file cannot be opened
    DvdWarning5, // DVD warning 5, seek failed
    DvdWarning6, // DVD warning 6, read failed
};

// The text to show: the translation when one is set, else the English default.
const char* Text(LauncherText which);

// The chain of the eleven strings, in the order above.
VQ_TranslatableString* LauncherStrings();

} // namespace vq
