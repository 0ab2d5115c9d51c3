#include "ui/sharing/SharedLinksCardModel.h"

// Throwaway stub so the module builds until the Library card lands.

namespace tavrik {

int SharedLinkListModel::rowCount(const QModelIndex&) const
{
    return 0;
}
QVariant SharedLinkListModel::data(const QModelIndex&, int) const
{
    return {};
}
QHash<int, QByteArray> SharedLinkListModel::roleNames() const
{
    return {};
}
void SharedLinkListModel::setLinks(QList<SharedLinkRecord>, QString) {}

SharedLinksCardModel::SharedLinksCardModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_links(new SharedLinkListModel(this))
{
}
SharedLinksCardModel::~SharedLinksCardModel() = default;
bool SharedLinksCardModel::setUp() const
{
    return false;
}
QString SharedLinksCardModel::explanation() const
{
    return {};
}
QString SharedLinksCardModel::emptyText() const
{
    return {};
}
bool SharedLinksCardModel::linked() const
{
    return false;
}
QString SharedLinksCardModel::accountTitle() const
{
    return {};
}
bool SharedLinksCardModel::connecting() const
{
    return false;
}
QString SharedLinksCardModel::codeText() const
{
    return {};
}
QString SharedLinksCardModel::accountProblem() const
{
    return {};
}
QString SharedLinksCardModel::confirmMessage() const
{
    return {};
}
bool SharedLinksCardModel::canCopy() const
{
    return false;
}
bool SharedLinksCardModel::canOpen() const
{
    return false;
}
void SharedLinksCardModel::load() {}
void SharedLinksCardModel::copyLink(const QString&) {}
void SharedLinksCardModel::open(const QString&) {}
void SharedLinksCardModel::askRemove(const QString&) {}
void SharedLinksCardModel::cancelRemove() {}
void SharedLinksCardModel::remove() {}
void SharedLinksCardModel::connectAccount() {}
void SharedLinksCardModel::cancelConnect() {}
void SharedLinksCardModel::openLibrary() {}
void SharedLinksCardModel::disconnect() {}

} // namespace tavrik
