#include "ui/recorder/RecorderPanels.h"

namespace tavrik {

// TODO(windows): the bar, the heads-up panel and the result window.
struct RecorderPanels::Impl {
    Services services;
};

RecorderPanels::RecorderPanels(Services services, QObject* parent)
    : QObject(parent)
    , m_impl(std::make_unique<Impl>(Impl{std::move(services)}))
{
}
RecorderPanels::~RecorderPanels() = default;
void RecorderPanels::showBar() {}
void RecorderPanels::hideBar() {}
void RecorderPanels::showHud() {}
void RecorderPanels::hideHud() {}
void RecorderPanels::showResult() {}
QQuickWindow* RecorderPanels::bar() const
{
    return nullptr;
}
QQuickWindow* RecorderPanels::hud() const
{
    return nullptr;
}
QQuickWindow* RecorderPanels::result() const
{
    return nullptr;
}

} // namespace tavrik
