/*
 * StatusPanel is a framed status-bar widget that paints an optional picture followed by one elided
 * line of text. It sizes itself from the font, the picture, an optional preferred width and a list
 * of texts whose width it must keep. LinkIndicators holds guarded pointers to two such panels and
 * a label. It turns busy, reset and access-level reports into pictures and texts on those panels,
 * using the two text builders.
 */
#include "can/indicators.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace tarvo {

namespace {

// Blank space between the frame and the content, on the left and on the right; both size hints and
// the painter count it.
constexpr int kMarginPx = 2;
// Gap between the picture and the text, added only when a picture is set.
constexpr int kSpacingPx = 3;

} // namespace

StatusPanel::StatusPanel(const QString &key, QWidget *parent) : QFrame(parent), m_key(key)
{
    setObjectName(key);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void StatusPanel::setText(const QString &text)
{
    // An unchanged text returns before update(), so repeating the same text causes no repaint.
    if (text == m_text)
        return;
    m_text = text;
    update();
}

void StatusPanel::setPicture(const QPixmap &picture)
{
    m_picture = picture;
    update();
}

void StatusPanel::setPreferredWidth(int px)
{
    m_preferredWidth = px;
    // updateGeometry() makes the layout ask sizeHint() and minimumSizeHint() again.
    updateGeometry();
}

void StatusPanel::setKeepWidthFor(const QStringList &texts)
{
    m_keepWidthFor = texts;
    updateGeometry();
}

int StatusPanel::contentHeight() const
{
    // The content is as tall as the taller of one text line and the picture, measured in
    // device-independent pixels.
    const int pictureHeight = m_picture.isNull() ? 0 : int(m_picture.deviceIndependentSize().height());
    return std::max(fontMetrics().height(), pictureHeight);
}

QSize StatusPanel::sizeHint() const
{
    const int frame = 2 * frameWidth();
    // Example: frame width 1 gives 2, margins give 4, and a 40 px text gives 46; a 16 px picture
    // adds 16 + 3, for 65.
    int width = frame + 2 * kMarginPx + fontMetrics().horizontalAdvance(m_text);
    if (!m_picture.isNull())
        width += int(m_picture.deviceIndependentSize().width()) + kSpacingPx;
    if (m_preferredWidth >= 0)
        width = m_preferredWidth;
    return {std::max(width, minimumSizeHint().width()), frame + contentHeight()};
}

QSize StatusPanel::minimumSizeHint() const
{
    int width = 0;
    // Width of the widest kept text; with no kept texts the width stays 0 and no frame or margins
    // are added, so the panel may shrink to nothing.
    for (const QString &t : m_keepWidthFor)
        width = std::max(width, fontMetrics().horizontalAdvance(t));
    if (width > 0)
        width += 2 * frameWidth() + 2 * kMarginPx;
    return {width, 2 * frameWidth() + contentHeight()};
}

void StatusPanel::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter p(this);
    const QRect area = contentsRect().adjusted(kMarginPx, 0, -kMarginPx, 0);
    p.setClipRect(area);
    int x = area.left();
    if (!m_picture.isNull()) {
        const QSizeF size = m_picture.deviceIndependentSize();
        // Centres the picture vertically. Example: a 20 px area and a 16 px picture give top + 2;
        // a taller picture gets a negative offset and is clipped.
        const int y = area.top() + (area.height() - int(size.height())) / 2;
        // Drawn as it is, whatever the enabled state of the window.
        p.drawPixmap(QPoint(x, y), m_picture);
        x += int(size.width()) + kSpacingPx;
    }
    if (!m_text.isEmpty()) {
        // The Active colour group keeps the text in its normal colour while the window is
        // disabled.
        p.setPen(palette().color(QPalette::Active, QPalette::WindowText));
        // The text gets what is left right of the picture; elidedText cuts it with an ellipsis
        // when it is wider than that.
        const QRect textArea(x, area.top(), area.right() - x + 1, area.height());
        p.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   fontMetrics().elidedText(m_text, Qt::ElideRight, textArea.width()));
    }
}

void StatusPanel::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    // Font and style changes alter the metrics and frame width that both size hints use.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateGeometry();
}

QString AccessLevelPanelText(std::int16_t level)
{
    // Example: -1 gives "Access level rst" and 3 gives "Access level 3".
    return QStringLiteral("Access level ") + (level == -1 ? QStringLiteral("rst") : QString::number(level));
}

QString CanActivityPanelText(bool showRst) { return showRst ? QStringLiteral("RST") : QString(); }

LinkIndicators::LinkIndicators(StatusPanel *canMon, StatusPanel *accLevel, const QLabel *redLight)
    : m_canMon(canMon), m_accLevel(accLevel), m_redLight(redLight)
{
}

void LinkIndicators::showCanActivity(bool busy, bool showRst)
{
    if (!m_canMon)
        return;
    // The picture is read from the label each time the light goes on; a busy report with no label
    // left shows no picture, like an idle one.
    m_canMon->setPicture(busy && m_redLight ? m_redLight->pixmap() : QPixmap());
    m_canMon->setText(CanActivityPanelText(showRst));
}

void LinkIndicators::showAccessLevel(std::int16_t level)
{
    if (m_accLevel)
        m_accLevel->setText(AccessLevelPanelText(level));
}

} // namespace tarvo
