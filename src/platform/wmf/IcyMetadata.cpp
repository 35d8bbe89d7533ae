/*
 * Pulls the value of the StreamTitle field out of one ICY metadata block.
 */
#include "platform/wmf/IcyMetadata.h"

namespace wmf {

std::string IcyStreamTitle(std::string_view Block) {
    static constexpr std::string_view Key = "StreamTitle='";
    const auto Start = Block.find(Key);
    if (Start == std::string_view::npos) {
        return {};
    }
    const auto From = Start + Key.size();
    auto End = Block.find("';", From);
    if (End == std::string_view::npos) {
        // Without "';" the opening quote may be the last one; End < From then means the title runs
        // to the block's end.
        End = Block.rfind('\'');
        if (End == std::string_view::npos || End < From) {
            End = Block.size();
        }
    }
    return std::string(Block.substr(From, End - From));
}

}  // namespace wmf
