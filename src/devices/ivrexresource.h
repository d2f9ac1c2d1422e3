#pragma once

namespace Norvak::Training {

// A user of the device link: the download side or the monitoring side. The
// link switch hands the link to one of them at a time, on the GUI thread.
class IVrexResource {
public:
    virtual void acquire() = 0; // take the link
    virtual void release() = 0; // give it back
    virtual ~IVrexResource() = default;
};

} // namespace Norvak::Training
