#pragma once
// Byte streams in the manner of the framework the skin packages were designed for:
// Read/Write move what they can, ReadBuffer/WriteBuffer move all or throw.
#include "platform/Errors.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tavrix {

class EReadError : public EInOutError {
public:
    EReadError() : EInOutError("Stream read error") {}
};

class EWriteError : public EInOutError {
public:
    EWriteError() : EInOutError("Stream write error") {}
};

class TStream {
public:
    virtual ~TStream() = default;
    // Returns how many bytes were moved; fewer than count at the end of the data.
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
    virtual std::int64_t Position() const = 0;
    virtual void SetPosition(std::int64_t value) = 0;
    virtual std::int64_t Size() const = 0;
    // What is left to read, so that a reader can refuse a size that cannot be there.
    std::int64_t Remaining() const { return std::max<std::int64_t>(Size() - Position(), 0); }

    void ReadBuffer(void* buffer, std::size_t count);
    void WriteBuffer(const void* buffer, std::size_t count);
    // Little-endian integers.
    std::int32_t ReadInt32();
    void WriteInt32(std::int32_t value);
    void WriteUInt16(std::uint16_t value);
};

// A stream over bytes held in memory; writing past the end grows it.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::span<const std::uint8_t> bytes)
        : data(bytes.begin(), bytes.end()) {}
    explicit TMemoryStream(std::vector<std::uint8_t> bytes) : data(std::move(bytes)) {}

    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    std::int64_t Position() const override { return std::int64_t(position); }
    void SetPosition(std::int64_t value) override;
    std::int64_t Size() const override { return std::int64_t(data.size()); }

    const std::vector<std::uint8_t>& Bytes() const { return data; }

private:
    std::vector<std::uint8_t> data;
    std::size_t position = 0;
};

} // namespace tavrix
