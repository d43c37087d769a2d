// The launcher's own seven classes, registered at start as a package registers
// its classes.
#pragma once

#include "corvista/launcher/vq_abi.h"

// Registers the seven class records in their fixed order and adds the
// launcher's strings, through `services`.
void VQ_ConnectOwnClasses(const VQ_Services* services);
