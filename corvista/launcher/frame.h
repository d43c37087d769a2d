// The launcher's component framework: the class registry, object creation by
// class id, the trace channel, the program folder, the chain of translatable
// strings, and the package loader, started once and stopped at program end.
// Used from the window thread only (the trace channel alone is also safe from
// other threads).
#pragma once

#include "corvista/launcher/vq_abi.h"

#include <cstdint>

// Starts the framework: looks up the trace listener, registers the launcher's
// own classes and strings, loads the packages of the program folder and asks
// every class whether it is available. Runs once per process: any later call,
// after VQ_StopFrame too, does nothing. Always true.
bool VQ_StartFrame();

// Calls the classes' shutdown hooks (last registered class first), forgets every
// class record and string, then unloads the packages in the order they were
// loaded. Objects of package classes must be released before.
void VQ_StopFrame();

// The six services, as handed to packages.
void VQ_RegisterClass(VQ_ClassRecord* record);
VQ_Object* VQ_CreateObject(std::uint32_t classId);
int VQ_Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
const char* VQ_ProgramFolder();
void VQ_AddStrings(VQ_TranslatableString* first);
void VQ_GetStrings(VQ_TranslatableString** head);

// The table of the six services.
const VQ_Services* VQ_ServicesTable();

namespace vq {

// The endpoint of the trace listener (corvista-trace), looked up once at start.
inline constexpr const char* kTraceEndpoint = "DebugView-F748B5F0-15D0-11CE-BF0D-00AA0044BB60";

// A trace text longer than this many bytes is cut; the terminator fills the
// 4,096-byte buffer.
inline constexpr std::size_t kTraceLimit = 4095;

class ClassRegistry;
// The framework's registry, for looking at it (tests, diagnostics).
const ClassRegistry& Registry();

} // namespace vq
