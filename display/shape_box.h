#pragma once

#include <QWidget>

#include <cstdint>

namespace kestrovin {

// A rectangle filled with one colour inside a one-pixel black outline: a legend swatch.
class ShapeBox : public QWidget
{
    Q_OBJECT
public:
    ShapeBox(std::uint32_t fillColor, QWidget *parent = nullptr);
    std::uint32_t fillColor() const { return m_fillColor; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::uint32_t m_fillColor;
};

} // namespace kestrovin
