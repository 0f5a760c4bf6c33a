#include "ui/online_task.h"

#include "base/core/logging.h"

#include <QMetaObject>

namespace bornelle::ui {

OnlineTask::OnlineTask(QObject& owner) : QObject(&owner)
{
    setObjectName(QString::fromLatin1(OBJECT_NAME));
}

OnlineTask* OnlineTask::start(QObject& owner, Work work)
{
    // Owned by `owner` through the QObject tree.
    auto* task = new OnlineTask(owner);
    task->m_thread = std::thread([task, work = std::move(work)] {
        Delivery delivery;
        try {
            delivery = work(task->m_cancel);
        } catch (const std::exception& e) {
            services::get_logger("online")->info("Requête en ligne abandonnée : {}", e.what());
        } catch (...) {
            services::get_logger("online")->info("Requête en ligne abandonnée");
        }
        if (task->m_cancel.load()) {
            return;
        }
        // Posted to the task's thread; dropped if the task is destroyed first.
        QMetaObject::invokeMethod(
            task, [task, delivery = std::move(delivery)] { task->deliver(delivery); }, Qt::QueuedConnection);
    });
    return task;
}

OnlineTask::~OnlineTask()
{
    m_cancel = true;
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void OnlineTask::deliver(const Delivery& delivery)
{
    // The delivery may run modal dialogs; the task goes when they are done.
    try {
        if (delivery) {
            delivery();
        }
    } catch (const std::exception& e) {
        services::get_logger("online")->warn("Étape en ligne interrompue : {}", e.what());
    } catch (...) {
        services::get_logger("online")->warn("Étape en ligne interrompue");
    }
    deleteLater();
}

} // namespace bornelle::ui
