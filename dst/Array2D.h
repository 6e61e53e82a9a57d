#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace marlune {

// A two-dimensional array in one contiguous block, row after row: element (row, column) lies at
// row × rowLength + column. Sized once per conversion; rows are handed out as spans.
template <typename T>
class Array2D {
public:
    void resize(int32_t rowCount, int32_t rowLength)
    {
        cells_.assign(static_cast<std::size_t>(rowCount) * static_cast<std::size_t>(rowLength), T{});
        rowLength_ = rowLength;
    }

    void release()
    {
        cells_ = {};
        rowLength_ = 0;
    }

    std::span<T> row(int32_t index) { return {cells_.data() + offset(index), rowSize()}; }
    std::span<const T> row(int32_t index) const { return {cells_.data() + offset(index), rowSize()}; }

    T& operator()(int32_t rowIndex, int32_t column) { return cells_[offset(rowIndex) + column]; }
    const T& operator()(int32_t rowIndex, int32_t column) const { return cells_[offset(rowIndex) + column]; }

    int32_t rowLength() const { return rowLength_; }

private:
    std::size_t rowSize() const { return static_cast<std::size_t>(rowLength_); }
    std::size_t offset(int32_t rowIndex) const { return static_cast<std::size_t>(rowIndex) * rowSize(); }

    std::vector<T> cells_;
    int32_t rowLength_ = 0;
};

} // namespace marlune
