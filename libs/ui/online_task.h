#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <thread>

namespace bornelle::ui {

// One request to the online service on a thread of its own, so that the
// window never waits on the network. The work gets a cancel flag to hand to
// the client; what it returns runs afterwards on the owner's thread, by a
// queued call, unless the owner is gone by then. When the owner goes (the
// window closes) the flag is set and the thread is joined, which the client
// honours within a few tens of milliseconds.
class OnlineTask : public QObject {
public:
    // What runs on the owner's thread once the work is done.
    using Delivery = std::function<void()>;
    using Work = std::function<Delivery(const std::atomic<bool>& cancel)>;

    // Every task's object name: the window's requests under way are its
    // children of that name.
    static constexpr const char* OBJECT_NAME = "onlineTask";

    // Starts the work at once; the task is a child of `owner`.
    static OnlineTask* start(QObject& owner, Work work);

    ~OnlineTask() override;
    OnlineTask(const OnlineTask&) = delete;
    OnlineTask& operator=(const OnlineTask&) = delete;

private:
    explicit OnlineTask(QObject& owner);
    void deliver(const Delivery& delivery);

    std::atomic<bool> m_cancel{false};
    std::thread m_thread;
};

} // namespace bornelle::ui
