/*
 * Plays the UDisks2 service on a bus of its own, so that mounting and unmounting can be tested
 * without real disks. Start connects to the private daemon, claims the service name and then
 * leaves the bus to one thread running Serve. OnCall notes each call and queues it with a due
 * time; AnswerDue replies later, with success for devices in the plan's done set and NotAuthorized
 * for others. Calls may be read from another thread, so m_calls is guarded by m_mutex, while
 * m_pending belongs to the serving thread until the destructor has joined it.
 */
#include "stand_in_disk_service.h"

#include <algorithm>
#include <utility>

namespace {

constexpr const char* kBlockDevices = "/org/freedesktop/UDisks2/block_devices";
// The longest wait in one turn of Serve, and so roughly how late a due reply or a stop may be
// noticed.
constexpr std::chrono::milliseconds kServeTick{20};

// "auth.no_user_interaction=b:1", entries separated by ",".
std::string ReadOptions(sd_bus_message* call)
{
    // Reading moves the message's position forward, so the options can be read only once per call.
    std::string text;
    if (sd_bus_message_enter_container(call, 'a', "{sv}") < 0)
        return "(no options)";
    while (sd_bus_message_enter_container(call, 'e', "sv") > 0) {
        const char* key = nullptr;
        char type = 0;
        const char* contents = nullptr;
        // For a variant, contents is the signature of the value inside, such as "b", known before
        // the value itself is read.
        if (sd_bus_message_read(call, "s", &key) < 0 || sd_bus_message_peek_type(call, &type, &contents) < 0)
            return text + "(unreadable)";
        if (!text.empty())
            text += ',';
        text += std::string(key) + "=" + contents;
        int flag = 0;
        // Only booleans are written out with their value, into an int as sd-bus requires. Other
        // types are skipped, since an entry can be left only after all of it has been read.
        if (std::string(contents) == "b" && sd_bus_message_read(call, "v", "b", &flag) >= 0)
            text.append(":").append(std::to_string(flag));
        else
            sd_bus_message_skip(call, "v");
        sd_bus_message_exit_container(call);
    }
    sd_bus_message_exit_container(call);
    return text;
}

std::string DeviceOf(sd_bus_message* call)
{
    const std::string path = sd_bus_message_get_path(call);
    // ".../block_devices/sdb1" gives "sdb1".
    return path.substr(path.rfind('/') + 1);
}

}  // namespace

// Both methods share OnCall and take an options dictionary; Mount returns a string, the mount
// path, and Unmount nothing.
const sd_bus_vtable StandInDiskService::kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Mount", "a{sv}", "s", &StandInDiskService::OnCall, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Unmount", "a{sv}", "", &StandInDiskService::OnCall, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

StandInDiskService::StandInDiskService(const std::filesystem::path& folder, DiskServicePlan plan)
    : m_daemon(folder), m_plan(std::move(plan))
{}

StandInDiskService::~StandInDiskService()
{
    // The thread must have ended before the queue and the bus are released, as it uses both. It is
    // not joinable if Start failed or was never called.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    // Gives back the references OnCall took for calls that were never answered.
    for (const Pending& pending : m_pending)
        sd_bus_message_unref(pending.call);
    sd_bus_flush_close_unref(m_bus);
}

bool StandInDiskService::Start()
{
    // The steps depend on their order, and the first failure ends them. The name is claimed before
    // the methods are added, but calls arriving in between wait, because messages are processed
    // only once Serve runs.
    if (!m_daemon.Start() || sd_bus_new(&m_bus) < 0 || sd_bus_set_address(m_bus, m_daemon.Address().c_str()) < 0 ||
        sd_bus_set_bus_client(m_bus, 1) < 0 || sd_bus_start(m_bus) < 0 ||
        sd_bus_request_name(m_bus, "org.freedesktop.UDisks2", 0) < 0 ||
        sd_bus_add_fallback_vtable(m_bus, nullptr, kBlockDevices, "org.freedesktop.UDisks2.Filesystem", kVtable,
                                   &StandInDiskService::FindObject, this) < 0)
        return false;
    m_address.emplace(m_daemon.Address());
    m_thread = std::thread([this] { Serve(); });
    return true;
}

std::vector<std::string> StandInDiskService::Calls()
{
    // Returns a copy made under the lock, as the serving thread may append at any moment.
    std::lock_guard lock(m_mutex);
    return m_calls;
}

int StandInDiskService::FindObject(sd_bus*, const char*, const char*, void* self, void** found, sd_bus_error*)
{
    *found = self;
    // Accepts every path below kBlockDevices, so a device missing from the plan is still recorded
    // and gets NotAuthorized rather than an unknown object error.
    return 1;
}

// Answered later, from Serve: the reply is due after the planned delay.
int StandInDiskService::OnCall(sd_bus_message* call, void* self, sd_bus_error*)
{
    auto* service = static_cast<StandInDiskService*>(self);
    const std::string record =
        std::string(sd_bus_message_get_member(call)) + " " + DeviceOf(call) + " " + ReadOptions(call);
    {
        std::lock_guard lock(service->m_mutex);
        service->m_calls.push_back(record);
    }
    // sd-bus drops its own reference once the handler returns, so one is taken here and held until
    // the reply is sent.
    service->m_pending.push_back({sd_bus_message_ref(call), std::chrono::steady_clock::now() + service->m_plan.delay});
    // A positive result marks the call as handled, though no reply has gone out yet.
    return 1;
}

void StandInDiskService::AnswerDue()
{
    const auto now = std::chrono::steady_clock::now();
    // Moves the calls not yet due to the front and the due ones to the end. Being stable, it keeps
    // arrival order in both, so replies go out in the order the calls came.
    const auto due = std::stable_partition(m_pending.begin(), m_pending.end(),
                                           [now](const Pending& pending) { return pending.due > now; });
    for (auto pending = due; pending != m_pending.end(); ++pending) {
        sd_bus_message* call = pending->call;
        if (!m_plan.done.contains(DeviceOf(call)))
            sd_bus_reply_method_errorf(call, "org.freedesktop.UDisks2.Error.NotAuthorized", "not authorised");
        else if (sd_bus_message_is_method_call(call, nullptr, "Mount"))
            sd_bus_reply_method_return(call, "s", ("/media/stand-in/" + DeviceOf(call)).c_str());
        else
            sd_bus_reply_method_return(call, "");
        sd_bus_message_unref(call);
    }
    // The references of these entries were given back in the loop, so they must leave the queue
    // before the destructor walks it.
    m_pending.erase(due, m_pending.end());
}

void StandInDiskService::Serve()
{
    while (!m_stop) {
        const int processed = sd_bus_process(m_bus, nullptr);
        // A broken connection ends the thread; calls still queued are released by the destructor.
        if (processed < 0)
            return;
        AnswerDue();
        // Waits only when no message was left to process, so a burst of calls is taken without
        // pauses. sd_bus_wait counts in microseconds: 20 ms become 20000.
        if (processed == 0)
            sd_bus_wait(m_bus, std::chrono::microseconds(kServeTick).count());
    }
}
