/*
 * WelcomeView paints the images side by side in one wide strip, placed inside a child widget one
 * cell in size that clips it to a single picture. WelcomeWindowCtrl shows a page by sliding that
 * strip with an animation. Pages are numbered from 1 and m_index holds the one shown. showPicture
 * is the one path that moves the strip, marks the page buttons and hides the arrows at either end.
 */
#include "shell/WelcomeWindowCtrl.h"

#include "controls/AppImages.h"
#include "platform/MainBundle.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QPushButton>

WelcomeView::WelcomeView(const QList<QImage> &images, QWidget *parent)
    : QWidget(parent)
    , m_imagesArray(images)
{
    // One cell wide per image; with no images the strip has zero width.
    resize(CellWidth * imageNumber(), CellHeight);
}

void WelcomeView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    for (int i = 0; i < m_imagesArray.size(); ++i)
        p.drawImage(QRect(i * CellWidth, 0, CellWidth, CellHeight), m_imagesArray[i]);
}

QImage WelcomeWindowCtrl::pageButtonImage(bool selected)
{
    return AppImages::named(selected ? QStringLiteral("whatsnew_select_true") : QStringLiteral("whatsnew_select_false"));
}

QList<QImage> WelcomeWindowCtrl::bundledImages()
{
    QList<QImage> images;
    for (const char *name : {"whatsnew_2", "whatsnew_3", "whatsnew_4"}) {
        const QString path = MainBundle::pathForResource(QString::fromLatin1(name), QStringLiteral("png"));
        // A missing or unreadable picture is skipped, so the carousel may have fewer than three
        // pages.
        const QImage image = path.isEmpty() ? QImage() : QImage(path);
        if (!image.isNull())
            images << image;
    }
    return images;
}

WelcomeWindowCtrl::WelcomeWindowCtrl(const QList<QImage> &images, QWidget *parent)
    : ShellDialog(parent)
{
    setObjectName(QStringLiteral("WelcomeWindow"));
    setTitleText(MainBundle::localizedString("What's New"));
    // The 44 points under the pictures hold the row of page buttons.
    setFixedSize(WelcomeView::CellWidth, TitleStripHeight + WelcomeView::CellHeight + 44);
    m_buttonView = new QWidget(this);
    m_buttonView->setGeometry(0, TitleStripHeight, WelcomeView::CellWidth, WelcomeView::CellHeight);
    m_pictureView = new WelcomeView(images, m_buttonView);
    m_pictureView->move(0, 0);
    m_gotoPreviousBtn = new QPushButton(QStringLiteral("‹"), this);
    m_gotoNextBtn = new QPushButton(QStringLiteral("›"), this);
    m_gotoPreviousBtn->setGeometry(8, TitleStripHeight + WelcomeView::CellHeight / 2 - 16, 28, 32);
    m_gotoNextBtn->setGeometry(WelcomeView::CellWidth - 36, TitleStripHeight + WelcomeView::CellHeight / 2 - 16, 28, 32);
    connect(m_gotoPreviousBtn, &QPushButton::clicked, this, &WelcomeWindowCtrl::gotoPrevious);
    connect(m_gotoNextBtn, &QPushButton::clicked, this, &WelcomeWindowCtrl::gotoNext);
    const int count = m_pictureView->imageNumber();
    QList<QPushButton *> visible;
    // Five buttons are always made, but only as many as there are images are shown, and none at
    // all with fewer than two images; pages above five get no button.
    for (int page = 1; page <= 5; ++page) {
        auto *b = new QPushButton(this);
        b->setFixedSize(12, 12);
        b->setFlat(true);
        b->setIconSize(QSize(12, 12));
        b->setStyleSheet(QStringLiteral("border: none; padding: 0;"));
        connect(b, &QPushButton::clicked, this, [this, page] {
            if (page != m_index)
                showPicture(page);
        });
        const bool shown = count >= 2 && page <= count;
        b->setVisible(shown);
        if (shown)
            visible << b;
        m_pageButtons << b;
    }
    // The visible page buttons in a centred row, 10 points apart.
    const int rowWidth = int(visible.size()) * 12 + qMax(0, int(visible.size()) - 1) * 10;
    // Example: three visible buttons take 3*12 + 2*10 = 56 points and start at (574 - 56) / 2 =
    // 259, each 22 points after the last.
    int x = (WelcomeView::CellWidth - rowWidth) / 2;
    for (QPushButton *b : visible) {
        b->move(x, TitleStripHeight + WelcomeView::CellHeight + 16);
        x += 22;
    }
    showPicture(1);
}

void WelcomeWindowCtrl::showPicture(int page)
{
    const int count = m_pictureView->imageNumber();
    // Clamped to 1..count, so with no images page 1 is still used.
    page = qBound(1, page, qMax(1, count));
    m_index = page;
    // Page 3 puts the strip at x = -2 * 574 = -1148, bringing its third image into the clipping
    // view.
    const QPoint target(page == 1 ? 0 : (1 - page) * m_buttonView->width(), 0);
    // Each call starts a new animation parented to the strip, deleted once it stops.
    auto *animation = new QPropertyAnimation(m_pictureView, "pos", m_pictureView);
    animation->setDuration(500);
    animation->setEndValue(target);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    for (int i = 0; i < m_pageButtons.size(); ++i)
        m_pageButtons[i]->setIcon(QIcon(QPixmap::fromImage(pageButtonImage(i + 1 == page))));
    m_gotoPreviousBtn->setVisible(page > 1);
    // With no images count is 0, so both arrows are hidden.
    m_gotoNextBtn->setVisible(page < count);
}

void WelcomeWindowCtrl::gotoNext()
{
    // Past the last page, showPicture's clamp keeps the current one.
    showPicture(m_index + 1);
}

void WelcomeWindowCtrl::gotoPrevious()
{
    showPicture(m_index > 0 ? m_index - 1 : 1);
}
