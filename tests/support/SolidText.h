#pragma once

#include <QFont>
#include <QGuiApplication>

namespace quillo::testing {

// While one lives, text is drawn without smoothing: each pixel of a glyph is then the text colour
// itself, whatever fonts the machine has, so a contrast measured on the strongest pixel does not
// depend on how thin the installed face's strokes are. Widgets whose fonts set only a size and a
// weight inherit it from the application font, which is given back at the end.
class SolidText
{
public:
    SolidText()
        : m_before(QGuiApplication::font())
    {
        QFont solid = m_before;
        solid.setStyleStrategy(QFont::NoAntialias);
        QGuiApplication::setFont(solid);
    }
    ~SolidText() { QGuiApplication::setFont(m_before); }
    SolidText(const SolidText&) = delete;
    SolidText& operator=(const SolidText&) = delete;

private:
    QFont m_before;
};

}  // namespace quillo::testing
