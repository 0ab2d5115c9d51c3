#include "database/LearnedChanged.h"

#include "common/MainThread.h"

namespace tavrik {

LearnedChanged& LearnedChanged::shared()
{
    static LearnedChanged* notice = new LearnedChanged; // lives as long as the process
    return *notice;
}

void LearnedChanged::post()
{
    runOnMain([] { emit shared().changed(); });
}

} // namespace tavrik
