// Reading of an ICY metadata block, the text a SHOUTcast/Icecast stream interleaves with its audio
// ("StreamTitle='Artist - Title';StreamUrl='';"), as the stream's server sent it.
#pragma once

#include <string>
#include <string_view>

namespace wmf {

// The bytes of the StreamTitle field of one block; empty when the block has none. A title may hold
// apostrophes itself: the field ends at "';", or failing that at the block's last apostrophe.
std::string IcyStreamTitle(std::string_view Block);

}  // namespace wmf
