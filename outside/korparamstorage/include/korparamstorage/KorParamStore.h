// vexal::KorParamStore: facts about the parameter codes that the parameter store keeps.
#pragma once

#include <korparamstorage/Export.h>

namespace vexal {

class KORPARAM_EXPORT KorParamStore {
  public:
    // Whether `code` belongs to the content-processing set: the switches that are forced off
    // while content processing is disabled ('dom' and the feature enables, 'xvle' among them).
    static bool isContentProcDisableParam(int code);
};

}  // namespace vexal
