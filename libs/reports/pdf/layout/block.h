#pragma once

#include <QPointF>

#include <cstddef>
#include <memory>

class QPaintDevice;

namespace bornelle::services::layout {

class PdfPage;

// Something placed in the page flow or in a grid cell. Coordinates are page
// points with y growing downwards; a block is drawn from its top-left corner.
class Block {
public:
    virtual ~Block() = default;

    // The width the block takes when `available` is offered; fixed-size
    // blocks ignore the offer.
    virtual double width(double available) const { return available; }
    virtual double height(double width, QPaintDevice& device) const = 0;
    virtual void draw(PdfPage& page, QPointF top_left, double width) const = 0;

    // Blocks made of rows (grids) may continue on the next page between two
    // rows; every other block is one indivisible row.
    virtual std::size_t row_count() const { return 1; }
    virtual double row_height(std::size_t /*row*/, double width, QPaintDevice& device) const
    {
        return height(width, device);
    }
    virtual void draw_rows(PdfPage& page, QPointF top_left, double width, std::size_t /*first*/,
                           std::size_t /*last*/) const
    {
        draw(page, top_left, width);
    }
};

using BlockPtr = std::shared_ptr<const Block>;

// Empty vertical space.
class Spacer : public Block {
public:
    explicit Spacer(double height) : m_height(height) {}
    double height(double, QPaintDevice&) const override { return m_height; }
    void draw(PdfPage&, QPointF, double) const override {}

private:
    double m_height;
};

} // namespace bornelle::services::layout
