// What the launcher prints for its keys while no table has been applied.
#include "messages/messages.h"

namespace english {
const char *const ST_ERR_INVALID_OPTION = "An invalid option is being used.";
const char *const ST_INFO_SUPPORTED_OPTION = "Supported options :";
const char *const ST_INFO_INSTALL_PATH = "Installs Karvo Teskil in the directory DIR.";
const char *const ST_INFO_DISPLAY_HELP = "Displays this help message";
const char *const ST_LZMA_INFO01 =
    "Extracting files. Please wait. Depending on the computer's configuration this may take some "
    "time.";
const char *const ST_LZMA_ERR01 = "Unable to allocate enough memory.";
const char *const ST_LZMA_ERR02 =
    "Failed to create the temporary directory for extracting the installer's contents.";
// Used as a format: its one %s receives the workspace parent.
const char *const ST_LZMA_WARN01 = "Continuing, taking it to be %s";
const char *const ST_ER_KT01 = "Error : unable to determine the current directory.";
const char *const ST_ER_EXIT = "Ending the installation...";
}  // namespace english
