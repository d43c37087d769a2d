/*
 * Holds the texts as function-local statics and links them into one chain the first time any of
 * them is asked for. Text picks a string by its enum value, and LauncherStrings hands out the head
 * of the same chain. Both go through Strings, so neither can meet the strings unlinked.
 */
#include "corvista/launcher/launcher_texts.h"

#include "corvista/launcher/translatable_string.h"

#include <iterator>

namespace vq {

namespace {

// Built on first use, so that the chain exists before any static user needs it.
TranslatableString* const* Strings()
{
    static TranslatableString errorCaption("Error");
    static TranslatableString warningCaption("Warning");
    static TranslatableString dvdError1("An unexpected error (possibly incorrectly authored content) \\nwas encountered. \\nCan't playback this DVD-Video disc. ");
    static TranslatableString dvdError3("This DVD-Video disc is incorrectly authored for v1.0 of the spec. \\nCan't playback this disc. ");
    static TranslatableString dvdError4("This DVD-Video disc cannot be played, because it is not \\nauthored to play in the current system region. \\nThe region mismatch may be fixed by changing the \\nsystem region (with Zonepick.exe). ");
    static TranslatableString dvdError5("Player parental level is set lower than the lowest parental \\nlevel available in this DVD-Video content. \\nCannot playback this DVD-Video disc.");
    static TranslatableString dvdError7("No DVD-Video disc can be played on this system, because the system region does not match the decoder region. Please contact the manufacturer of this system.");
    static TranslatableString dvdError8("This DVD-Video disc cannot be played on this system, because it is \\nnot authored to be played in the installed decoder's region.");
    static TranslatableString dvdWarning4("A file on the DVD disc could not be opened. Playback may not continue.");
    static TranslatableString dvdWarning5("Could not move to a different part of a file on the DVD disc. Playback may not continue.");
    static TranslatableString dvdWarning6("Could not read part of a file on the DVD disc. Playback may not continue.");
    // The order must be that of LauncherText, whose values serve as indexes here. The numbers in
    // the names are not indexes, since 2 and 6 are left out: DvdError7 has the value 6 and so
    // picks strings[6], which is &dvdError7.
    static TranslatableString* const strings[] = {
        &errorCaption,
        &warningCaption,
        &dvdError1,
        &dvdError3,
        &dvdError4,
        &dvdError5,
        &dvdError7,
        &dvdError8,
        &dvdWarning4,
        &dvdWarning5,
        &dvdWarning6,
    };
    // As the initialiser of a static, LinkStrings runs once, however often Strings is called; the
    // comma expression only supplies a bool to store.
    static const bool linked = (LinkStrings(strings, std::size(strings)), true);
    (void)linked;
    return strings;
}

} // namespace

const char* Text(LauncherText which)
{
    return Strings()[static_cast<int>(which)]->Text();
}

VQ_TranslatableString* LauncherStrings()
{
    // Entry 0 is the head, so a caller can walk the whole chain from here.
    return Strings()[0]->Abi();
}

} // namespace vq
