#pragma once
// The two indicators of the CAN link in the main window's status bar: the CAN
// activity light ("CAN_MON") and the access level the BMIs granted last
// ("ACC_LEVEL"). The main window owns the panels and hands them to a
// LinkIndicators, which it drives from its LinkUi side.

#include <QFrame>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>

class QLabel;

namespace tarvo {

// One status-bar panel: a picture followed by a text, addressed by its key.
// The panel draws both itself, always in their own colours: a status bar
// reports, and a window disabled during an exchange must still show the red
// activity light, which a disabled picture label would grey out.
class StatusPanel : public QFrame {
    Q_OBJECT

public:
    explicit StatusPanel(const QString &key, QWidget *parent = nullptr);

    QString key() const { return m_key; }
    QString text() const { return m_text; }
    void setText(const QString &text);
    // A null picture clears it.
    QPixmap picture() const { return m_picture; }
    bool hasPicture() const { return !m_picture.isNull(); }
    void setPicture(const QPixmap &picture);

    // The width the panel asks for; it gives way when the window is narrower.
    void setPreferredWidth(int px);
    // The panel never gets narrower than these texts need (none: it may
    // shrink to nothing).
    void setKeepWidthFor(const QStringList &texts);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int contentHeight() const;

    QString m_key;
    int m_preferredWidth = -1;
    QStringList m_keepWidthFor;
    QPixmap m_picture;
    QString m_text;
};

// "Access level " followed by the level, or by "rst" for -1 (logged out).
QString AccessLevelPanelText(std::int16_t level);
// "RST" while a hardware reset shows, else empty.
QString CanActivityPanelText(bool showRst);

class LinkIndicators {
public:
    // `redLight` is the image control whose picture the busy light shows; only
    // its picture is read, each time the light goes on.
    LinkIndicators(StatusPanel *canMon, StatusPanel *accLevel, const QLabel *redLight);

    // The red light while busy, none otherwise; "RST" while a reset shows.
    void showCanActivity(bool busy, bool showRst);
    void showAccessLevel(std::int16_t level);

private:
    QPointer<StatusPanel> m_canMon;
    QPointer<StatusPanel> m_accLevel;
    QPointer<const QLabel> m_redLight;
};

} // namespace tarvo
