// The client's numbered user-interface texts: Simplified Chinese when the system default locale
// is 2052, English otherwise. Compiled in; any thread may read them.
#pragma once

#include <cstdint>
#include <string>

namespace client {

// The text of id in the client's language, else its English text, else empty.
std::string ClientString(uint32_t id);
// The language ClientString uses (2052 or 1033). Until set, the system default locale's.
uint32_t ClientLanguage();
void SetClientLanguage(uint32_t language);

}  // namespace client
