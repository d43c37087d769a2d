// Writing framework objects in C++: the two lifetime conventions of the
// launcher's classes, for the launcher and for packages alike.
//
// An object class T is a plain class (no virtual functions, no base class)
// whose first member is its public C struct, named `abi` (a VQ_SettingsStore, a
// VQ_MainUi...), followed by `std::uint32_t refs` and whatever else it needs,
// with a member `bool Init()`. Its operation table names the head entries of
// one of the conventions below:
//
//   const VQ_MainUiOps MainUi::kOps = {
//       vq::SingleInstance<MainUi>::kHead, &MainUi::CreateOp, &MainUi::RunOp};
//   record.Create = vq::SingleInstance<MainUi>::Create;
#pragma once

#include "corvista/launcher/vq_abi.h"

#include <cstdint>
#include <new>

namespace vq {

// The C++ object behind a pointer handed out through the C interface.
template <class T, class Abi>
T* Self(Abi* self)
{
    return reinterpret_cast<T*>(self);
}

template <class T>
VQ_Object* AsObject(T* object)
{
    return reinterpret_cast<VQ_Object*>(&object->abi);
}

// A class of which one object lives at a time. The live object is remembered
// without being counted; creating again answers it with one more reference, and
// its last Release destroys it and forgets it, so the next creation makes a
// fresh one.
template <class T>
struct SingleInstance {
    static inline T* live = nullptr;

    static VQ_Object* Create()
    {
        if (live) {
            ++live->refs;
            return AsObject(live);
        }
        T* object = new (std::nothrow) T();
        if (!object)
            return nullptr;
        if (!object->Init()) {
            ++object->refs;
            Release(AsObject(object));
            return nullptr;
        }
        ++object->refs;
        live = object;
        return AsObject(object);
    }

    static void Destroy(VQ_Object* self, std::uint32_t flags)
    {
        T* object = Self<T>(self);
        if (live == object)
            live = nullptr;
        if (flags & 1)
            delete object;
        else
            object->~T();
    }

    static std::uint32_t AddRef(VQ_Object* self) { return ++Self<T>(self)->refs; }

    static std::uint32_t Release(VQ_Object* self)
    {
        T* object = Self<T>(self);
        if (object->refs == 0) // an unbalanced Release must not free twice
            return 0;
        if (--object->refs == 0) {
            Destroy(self, 1);
            return 0;
        }
        return object->refs;
    }

    static VQ_Bool Init(VQ_Object* self) { return Self<T>(self)->Init(); }

    static constexpr VQ_ObjectOps kHead = {&Destroy, &AddRef, &Release, &Init};
};

// A class of which every creation makes a new object. AddRef does nothing and
// Release destroys the object at once.
template <class T>
struct NewEachTime {
    static VQ_Object* Create()
    {
        T* object = new (std::nothrow) T();
        if (!object)
            return nullptr;
        if (!object->Init()) {
            Release(AsObject(object));
            return nullptr;
        }
        return AsObject(object);
    }

    static void Destroy(VQ_Object* self, std::uint32_t flags)
    {
        T* object = Self<T>(self);
        if (flags & 1)
            delete object;
        else
            object->~T();
    }

    static std::uint32_t AddRef(VQ_Object*) { return 1; }

    static std::uint32_t Release(VQ_Object* self)
    {
        Destroy(self, 1);
        return 0;
    }

    static VQ_Bool Init(VQ_Object* self) { return Self<T>(self)->Init(); }

    static constexpr VQ_ObjectOps kHead = {&Destroy, &AddRef, &Release, &Init};
};

} // namespace vq
