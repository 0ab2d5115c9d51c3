#include "skills/SkillsChanged.h"

#include "common/MainThread.h"

namespace tavrik {

SkillsChanged& SkillsChanged::shared()
{
    static SkillsChanged* notice = new SkillsChanged; // lives as long as the process
    return *notice;
}

void SkillsChanged::post()
{
    runOnMain([] { emit shared().changed(); });
}

} // namespace tavrik
