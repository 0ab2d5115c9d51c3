#include "ui/connect/ModelPackageRowModel.h"

#include "common/MainThread.h"

#include <algorithm>

namespace tavrik {

using StoreState = ModelStore::Status::State;

ModelPackageRowModel::ModelPackageRowModel(ModelPackage package, Services services, QObject* parent)
    : QObject(parent)
    , m_package(std::move(package))
    , m_services(std::move(services))
    , m_store(m_services.store)
{
    m_shown = status();
    m_ready = storeReady();
    if (m_store) {
        connect(m_store.data(), &ModelStore::statusesChanged, this, &ModelPackageRowModel::onStatusesChanged);
        connect(m_store.data(), &ModelStore::directoryChanged, this, &ModelPackageRowModel::onStatusesChanged);
    }
}

QString ModelPackageRowModel::sizeText() const
{
    return ModelStore::formatByteCount(m_package.bytes) + QStringLiteral(" \u00B7");
}

ModelStore::Status ModelPackageRowModel::status() const
{
    return m_store ? m_store->status(m_package) : ModelStore::Status::notInstalled();
}

bool ModelPackageRowModel::storeReady() const
{
    return m_store && m_store->directory().has_value();
}

ModelPackageRowModel::State ModelPackageRowModel::state() const
{
    switch (m_shown.state) {
    case StoreState::notInstalled:
        return State::NotInstalled;
    case StoreState::downloading:
        return State::Downloading;
    case StoreState::verifying:
        return State::Verifying;
    case StoreState::installed:
        return State::Installed;
    case StoreState::failed:
        return State::Failed;
    }
    return State::NotInstalled;
}

double ModelPackageRowModel::progress() const
{
    if (m_shown.state != StoreState::downloading)
        return 0;
    const double total = m_shown.total < 1 ? 1.0 : double(m_shown.total);
    return std::clamp(double(m_shown.received) / total, 0.0, 1.0);
}

QString ModelPackageRowModel::progressText() const
{
    if (m_shown.state != StoreState::downloading)
        return QString();
    return ModelStore::formatByteCount(m_shown.received) + QStringLiteral(" of ") + ModelStore::formatByteCount(m_shown.total);
}

QString ModelPackageRowModel::failure() const
{
    return m_shown.state == StoreState::failed ? m_shown.message : QString();
}

QString ModelPackageRowModel::failureDetail() const
{
    return m_shown.state == StoreState::failed ? m_shown.detail : QString();
}

QString ModelPackageRowModel::importMessage() const
{
    return ModelStore::importInstruction(m_package);
}

void ModelPackageRowModel::download()
{
    start(Pending::download);
}

void ModelPackageRowModel::importFile()
{
    if (m_services.chooseFile)
        start(Pending::import);
}

void ModelPackageRowModel::cancel()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    setRemoveFailure(QString());
    if (m_store)
        m_store->cancel(m_package);
}

void ModelPackageRowModel::remove()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_store)
        return;
    const std::optional<QString> reason = m_store->remove(m_package);
    setRemoveFailure(reason.value_or(QString()));
}

void ModelPackageRowModel::openLicense()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_services.openLicense)
        m_services.openLicense(m_package.licenseID);
}

void ModelPackageRowModel::agreeTerms()
{
    const Pending action = m_pending;
    setPending(Pending::none);
    if (action != Pending::none)
        run(action);
}

void ModelPackageRowModel::readTerms()
{
    setPending(Pending::none);
    openLicense();
}

void ModelPackageRowModel::cancelTerms()
{
    setPending(Pending::none);
}

void ModelPackageRowModel::start(Pending action)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    // Neither the terms nor the file chooser for something that cannot run.
    if (!m_ready)
        return;
    setRemoveFailure(QString());
    // Asked again every time: an agreement is never remembered.
    if (m_package.agreement)
        setPending(action);
    else
        run(action);
}

void ModelPackageRowModel::run(Pending action)
{
    if (!m_ready)
        return;
    if (action == Pending::download) {
        m_store->download(m_package);
        return;
    }
    // The chooser is modal and returns once the user has answered.
    const std::optional<QString> file = m_services.chooseFile(importMessage());
    if (file && m_store)
        m_store->importFile(*file, m_package);
}

void ModelPackageRowModel::setPending(Pending pending)
{
    if (pending == m_pending)
        return;
    m_pending = pending;
    emit changed();
}

void ModelPackageRowModel::setRemoveFailure(const QString& reason)
{
    if (reason == m_removeFailure)
        return;
    m_removeFailure = reason;
    emit changed();
}

void ModelPackageRowModel::onStatusesChanged()
{
    const ModelStore::Status now = status();
    const bool ready = storeReady();
    if (now == m_shown && ready == m_ready)
        return;
    m_shown = now;
    m_ready = ready;
    // A removal that failed is old news once the package moved on.
    if (now.state != StoreState::installed)
        m_removeFailure.clear();
    emit changed();
}

} // namespace tavrik
