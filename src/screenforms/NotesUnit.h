// The notes dialog ("Notes Dialog"): kitchen notes of an order line, or the order's remarks.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

class QPlainTextEdit;
class QPushButton;
class TTouchKeyboard;

// The caller presets memo_Notes and reads Notes() on OK. At most 99 characters; "Confirm" trims the text and
// joins its lines with " - "; an empty note is refused.
class TNotesForm : public QDialog
{
    Q_OBJECT
public:
    // `keyboard`: the program's on-screen keyboard, which opens when the notes are touched (null: none).
    explicit TNotesForm(TTouchKeyboard *keyboard, QWidget *parent = nullptr);
    ~TNotesForm() override;

    static constexpr int MaxLength = 99;

    QPlainTextEdit *memo_Notes = nullptr;
    QPushButton *btn_Confirm = nullptr;
    QPushButton *btn_Cancel = nullptr;

    // The note as "Confirm" returned it.
    QString Notes() const;
    void Confirm();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPointer<TTouchKeyboard> m_keyboard;
    QString m_result;
};
