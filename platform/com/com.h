// The component layer: class and interface ids, result codes, reference-counted
// objects, loadable component modules and their creation by class id. Built over
// glibc's dlopen/dladdr and platform/registry, where modules register their classes.
//
// guid.h     Guid, ParseGuid, FormatGuid, GuidFromText
// result.h   HRESULT and its codes, Succeeded, Failed, ResultName
// unknown.h  IUnknown, IClassFactory, ComPtr, UnknownBase, Implements, module counts
// client.h   CoInitialize, CoCreateInstance, CoFreeUnusedLibraries, LoadModule
// module.h   FactoryTemplate and ModuleTemplates(), for writing a component module
// trace.h    where the layer's trace lines go
#pragma once

#include "platform/com/client.h"
#include "platform/com/guid.h"
#include "platform/com/result.h"
#include "platform/com/trace.h"
#include "platform/com/unknown.h"
