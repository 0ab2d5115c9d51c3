#include "capture/DocumentsModule.h"

#include "platform/modules/FeatureModule.h"

namespace tavrik {

FeatureModule& DocumentsModule::module()
{
    static FeatureModule documents(kFileName);
    return documents;
}

} // namespace tavrik
