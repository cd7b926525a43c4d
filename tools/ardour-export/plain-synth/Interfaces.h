// Reference counting and interface lookup, written out by hand as every VST3 object needs them.
#pragma once

#include <pluginterfaces/base/funknown.h>

#include <atomic>

namespace plain
{
// An object implementing the given interfaces; it starts with one reference, its creator's, and deletes itself
// when the last one goes. The class built on it lists its interfaces in lookUp.
template <typename... Interfaces> class Object : public Interfaces...
{
public:
    Object() = default;
    Object (const Object&) = delete;
    Object& operator= (const Object&) = delete;
    virtual ~Object() = default;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override
    {
        if (lookUp (iid, object))
            return Steinberg::kResultOk;
        *object = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }

    Steinberg::uint32 PLUGIN_API release() override
    {
        const auto left = --references;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    // Hands out `self` as the interface asked for when `iid` names it, taking a reference.
    template <typename Interface>
    bool offer (const Steinberg::TUID asked, const Steinberg::TUID iid, Interface* self, void** object)
    {
        if (!Steinberg::FUnknownPrivate::iidEqual (asked, iid))
            return false;
        addRef();
        *object = self;
        return true;
    }

private:
    virtual bool lookUp (const Steinberg::TUID iid, void** object) = 0;

    std::atomic<Steinberg::uint32> references{1};
};
} // namespace plain
