// The ASCII half of KFbxFieldBlock: a scope's text turned into fields, values and sub-blocks.
#include "fbx/KFbxFieldBlock.h"

#include <cstring>
#include <string>

#include "fbx/KFbxAsciiParser.h"
#include "fbx/KStreamWrapper.h"

namespace {

constexpr const char* kOpenAtEnd = "block still open at the end of the file";
constexpr const char* kArrayBlock = "its values open a block: a later version's array form, not read";

// A later version's array: one value, '*' and the count, then the values in a block.
bool IsArrayCount(const char* text, size_t length) {
    return length >= 2 && text[0] == '*' && text[1] >= '0' && text[1] <= '9';
}

}  // namespace

bool KFbxFieldBlock::ParseAscii() {
    if (m_stream == nullptr || !m_stream->IsOpen()) {
        return true;
    }
    KFbxAsciiParser parser(m_stream, m_startOffset);
    if (m_memory != nullptr) {
        // The root's pass notes where every nested block ends; the blocks under it step over
        // their own nested blocks instead of reading them again.
        // (Of a text under 2 GiB, whose offsets the notes keep in 32 bits.)
        bool record = m_parent == nullptr && m_memorySize <= INT32_MAX;
        if (record) {
            m_blockEnds = std::make_shared<KFbxAsciiParser::BlockEnds>();
        }
        parser.SetMemory(m_memory, m_memorySize, m_blockEnds.get(), record);
        parser.SetNested(m_parent != nullptr);
    }
    m_scopeEnd = kNoLimit;  // looked up when an array of records is sized by it
    // Tokens come in runs: one call of the parser reads many (a short run: the array is made
    // for every block, and most blocks are short).
    constexpr int kRun = 16;
    KFbxAsciiParser::Token tokens[kRun];
    KFbxFieldValues* current = nullptr;
    const char* name = "";
    size_t nameLength = 0;
    std::string streamName;
    // From memory, a record's values are added to the block's token store as they come and
    // handed to the record as one run when the next record begins.
    KFbxFieldValues* viewing = nullptr;
    uint32_t firstView = 0;
    auto endViews = [&] {
        if (viewing != nullptr) {
            viewing->SetAsciiViews(m_memory, firstView, m_room.m_tokens.Size() - firstView);
            viewing = nullptr;
        }
    };
    for (int count = 0, next = 0;; ++next) {
        if (next == count) {
            count = parser.NextTokens(tokens, kRun);
            next = 0;
            if (count == 0) {
                break;
            }
        }
        const KFbxAsciiParser::Token& token = tokens[next];
        if (token.m_kind == KFbxAsciiParser::eName) {
            name = token.m_text;
            nameLength = static_cast<size_t>(token.m_length);
            if (m_memory == nullptr) {
                // From the stream the token's text goes with the next call: the damage names it.
                streamName.assign(name, nameLength);
                name = streamName.c_str();
            }
        }
        if (token.m_kind == KFbxAsciiParser::eName || current == nullptr) {
            endViews();
            // Values or a sub-block before any name belong to a field with the empty name.
            KFbxField* field = token.m_kind == KFbxAsciiParser::eName
                                   ? AddFieldInstance(token.m_text, static_cast<size_t>(token.m_length))
                                   : AddFieldInstance("");
            current = field != nullptr ? field->GetLastInstance() : nullptr;
            if (current == nullptr) {
                return false;  // out of memory
            }
            if (token.m_kind == KFbxAsciiParser::eName) {
                continue;
            }
        }
        if (token.m_kind == KFbxAsciiParser::eValue) {
            if (m_memory != nullptr) {
                if (viewing == nullptr) {
                    viewing = current;
                    firstView = m_room.m_tokens.Size();
                }
                if (!m_room.m_tokens.HasRoom()) {
                    ExpectAsciiTokens(token.m_text);
                }
                // The parser keeps positions below 4 GiB.
                m_room.m_tokens.Push(detail::KFbxTokenSpan{static_cast<uint32_t>(token.m_text - m_memory),
                                                           static_cast<uint32_t>(token.m_length)});
            } else {
                current->AddAsciiValue(token.m_text, token.m_length);
            }
        } else {
            // Its values would read as none, the record as empty: damage, not an empty array.
            const char* first = nullptr;
            size_t firstLength = 0;
            if (viewing == current && m_room.m_tokens.Size() - firstView == 1) {
                first = m_memory + m_room.m_tokens[firstView].m_start;
                firstLength = m_room.m_tokens[firstView].m_length;
            } else if (viewing == nullptr && current->GetCount() == 1) {
                (void)current->GetAsciiToken(0, &first, &firstLength);
            }
            if (first != nullptr && IsArrayCount(first, firstLength)) {
                NoteDamage(m_memory != nullptr ? first - m_memory : token.m_offset - 1, name, nameLength, kArrayBlock);
            }
            // The parser keeps positions below 4 GiB; a second block of one record replaces the first.
            current->SetSubBlockOffset(static_cast<uint32_t>(token.m_offset));
            if (parser.GetOpenBlockAtEnd() == token.m_offset - 1) {
                // The file ends inside this record's block: it is read as far as it goes.
                NoteCut(parser.GetOpenBlockAtEnd(), name, nameLength, kOpenAtEnd);
            }
        }
    }
    endViews();
    if (m_parent == nullptr && m_blockEnds != nullptr) {
        m_blockEnds->shrink_to_fit();  // held for the whole read: no room for blocks that never come
    }
    if (parser.GetOpenBlockAtEnd() >= 0) {
        NoteCut(parser.GetOpenBlockAtEnd(), nullptr, 0, kOpenAtEnd);  // this scope's own brace
    }
    m_closingBrace = parser.GetClosingBrace();
    GiveBackUnusedRoom();
    return true;
}

bool KFbxFieldBlock::FindFirstFieldAscii(const char* name) {
    if (name == nullptr || m_stream == nullptr || !m_stream->IsOpen()) {
        return false;
    }
    KFbxAsciiParser parser(m_stream, m_startOffset);
    parser.SetMemory(m_memory, m_memorySize, nullptr, false);
    KFbxAsciiParser::Token token;
    bool named = false;
    std::string firstName;
    while (parser.NextToken(&token)) {
        if (token.m_kind == KFbxAsciiParser::eName) {
            if (named) {
                return false;  // the first field had no sub-block of the name
            }
            named = true;
            firstName.assign(token.m_text, static_cast<size_t>(token.m_length));
        } else if (token.m_kind == KFbxAsciiParser::eSubBlock) {
            if (std::strcmp(firstName.c_str(), name) == 0) {
                m_startOffset = token.m_offset;
                return true;
            }
        }
    }
    return false;
}
