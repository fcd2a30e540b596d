/*
 * Builds two shared widget pieces: a lookup edit preset to a list keyed by CODE, and a 16-pixel
 * transparent icon holding one antialiased filled circle.
 */
#include "widgets/marks.h"

#include <QPainter>
#include <QPixmap>

#include "widgets/lookupedit.h"

namespace nav {

TzeDBLookupEdit* NewLookupEdit(QWidget* parent, const char* name, DataSet& list, const char* display, const char* index) {
    auto* e = new TzeDBLookupEdit(parent);
    e->setObjectName(name);
    e->setLookupSource(&list);
    e->setLookupField("CODE");
    e->setLookupDisplay(display);
    e->setIndexName(index);
    return e;
}

QIcon RoundMark(const QColor& c) {
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setBrush(c);
    g.setPen(Qt::NoPen);
    // The 10-pixel circle at offset 3 leaves a 3-pixel transparent margin on every side of the
    // 16-pixel icon.
    g.drawEllipse(QRectF(3, 3, 10, 10));
    return QIcon(p);
}

}  // namespace nav
