#include "can/indicators.h"

#include <QHBoxLayout>
#include <QLabel>

namespace tarvo {

StatusPanel::StatusPanel(const QString &key, QWidget *parent) : QFrame(parent), m_key(key)
{
    setObjectName(key);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    m_picture = new QLabel(this);
    m_picture->setVisible(false);
    m_text = new QLabel(this);
    m_text->setMinimumWidth(0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(2, 0, 2, 0);
    row->setSpacing(3);
    row->addWidget(m_picture);
    row->addWidget(m_text, 1);
}

QString StatusPanel::text() const { return m_text->text(); }

void StatusPanel::setText(const QString &text) { m_text->setText(text); }

QPixmap StatusPanel::picture() const { return m_picture->pixmap(); }

bool StatusPanel::hasPicture() const { return !m_picture->pixmap().isNull(); }

void StatusPanel::setPicture(const QPixmap &picture)
{
    if (picture.isNull())
        m_picture->clear();
    else
        m_picture->setPixmap(picture);
    m_picture->setVisible(!picture.isNull());
}

void StatusPanel::setPreferredWidth(int px)
{
    m_preferredWidth = px;
    updateGeometry();
}

QSize StatusPanel::sizeHint() const
{
    QSize hint = QFrame::sizeHint();
    if (m_preferredWidth >= 0)
        hint.setWidth(m_preferredWidth);
    return hint;
}

QSize StatusPanel::minimumSizeHint() const { return QSize(0, QFrame::minimumSizeHint().height()); }

QString AccessLevelPanelText(std::int16_t level)
{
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
    m_canMon->setPicture(busy && m_redLight ? m_redLight->pixmap() : QPixmap());
    m_canMon->setText(CanActivityPanelText(showRst));
}

void LinkIndicators::showAccessLevel(std::int16_t level)
{
    if (m_accLevel)
        m_accLevel->setText(AccessLevelPanelText(level));
}

} // namespace tarvo
