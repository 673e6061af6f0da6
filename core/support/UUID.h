#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillmet {

// A 128-bit universally unique identifier. Its text form is the canonical
// 36-character one with upper-case hexadecimal digits
// (E621E1F8-C36C-495A-93FC-0C247A3E6E5F), as stored in the journal.
class UUID {
public:
    using Bytes = std::array<uint8_t, 16>;

    // The nil identifier (all zero bytes); use random() for a fresh one.
    constexpr UUID() = default;
    constexpr explicit UUID(const Bytes& bytes) : bytes_(bytes) {}

    // A new random (version 4) identifier, from the system's secure generator.
    static UUID random();

    // Reads the canonical 36-character form; hexadecimal digits of either case.
    // Nothing for any other text (braces, missing hyphens, extra characters).
    static std::optional<UUID> parse(std::string_view text);

    std::string uuidString() const;
    const Bytes& bytes() const { return bytes_; }
    bool isNil() const { return *this == UUID(); }

    friend constexpr bool operator==(const UUID&, const UUID&) = default;
    friend constexpr auto operator<=>(const UUID&, const UUID&) = default;

private:
    Bytes bytes_{};
};

} // namespace quillmet

template <> struct std::hash<quillmet::UUID> {
    size_t operator()(const quillmet::UUID& id) const noexcept {
        // The bytes are random already: fold them.
        size_t value = 0;
        for (uint8_t byte : id.bytes())
            value = value * 131 + byte;
        return value;
    }
};
