// The settings pages' help label: a link to the station's help pages for the Simplified Chinese
// interface of the standard skin (variant 0), hidden otherwise. UI thread.
#pragma once

#include "platform/controls/captions.h"

namespace station::settings {

inline constexpr const char *kHelpPageLink = "https://help.castora.example/settings";

void SetUpHelpLink(vexo::controls::CLabel &label, int skinVariant);

}  // namespace station::settings
