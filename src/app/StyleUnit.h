// The style dialog.
#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class TStyleManager;

// The style chooser behind the main window's hidden "Terminal Style" menu item. It stays open after a style
// is set so that several can be tried in turn.
class TStyleForm : public QDialog
{
    Q_OBJECT
public:
    explicit TStyleForm(QWidget *parent = nullptr);
    TStyleForm(TStyleManager &manager, QWidget *parent = nullptr);

    QLabel *Label1;
    QComboBox *ComboBox1;
    QPushButton *btn_SetStyle;
    QPushButton *btn_Cancel;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fillStyles();
    void setStyleClick();

    TStyleManager &m_manager;
};
