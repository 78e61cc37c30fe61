/*
 * Builds the phone-remote panel: a column of plainly coloured labels for the title, QR image,
 * address and access code, in the theme's background and text colours. It starts hidden;
 * show_access fills the labels and shows it.
 */
#include "remote_panel.h"

#include "plain_widgets.h"

#include <QBoxLayout>
#include <QPixmap>

namespace ui {

RemotePanel::RemotePanel(const ThemeColors &colors, QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("remote_panel"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(5, 5, 5, 5);
    box->setSpacing(5);
    // Makes each label with the panel colours and adds it to the column in call order.
    auto label = [&](const QString &name) {
        auto *made = new PlainLabel(this);
        made->setObjectName(name);
        made->set_colors(colors.bg, colors.fg);
        made->setAlignment(Qt::AlignHCenter);
        box->addWidget(made);
        return made;
    };
    auto *title = label(QStringLiteral("remote_title"));
    title->setText(QStringLiteral("Phone remote"));
    // A quiet zone of white around the code is part of it, so it reads on
    // any theme.
    _image = label(QStringLiteral("remote_qr"));
    _image->setAccessibleName(QStringLiteral("QR code of the remote's address"));
    _address = label(QStringLiteral("remote_url"));
    // Selectable, so the address can be copied by hand.
    _address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _address->setAccessibleName(QStringLiteral("Remote address"));
    _code = label(QStringLiteral("remote_code"));
    _code->setAccessibleName(QStringLiteral("Remote access code"));
    box->addStretch(1);
    // Hidden until show_access supplies something to show.
    hide();
}

void RemotePanel::show_access(const QImage &qr_code, const QString &url, const QString &code)
{
    _image->setPixmap(QPixmap::fromImage(
        qr_code.scaled(qr_code.size() * MODULE_SIZE, Qt::KeepAspectRatio, Qt::FastTransformation)));
    _image->setAccessibleDescription(url);
    _address->setText(url);
    _code->setText(QStringLiteral("Code: %1").arg(code));
    show();
}

} // namespace ui
