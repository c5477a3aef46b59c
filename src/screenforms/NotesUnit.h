// The notes dialog ("Notes Dialog"): kitchen notes of an order line, or the order's remarks.
#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QPushButton;

// The caller presets memo_Notes and reads Notes() on OK. At most 99 characters; "Confirm" trims the text and
// joins its lines with " - "; an empty note is refused.
class TNotesForm : public QDialog
{
    Q_OBJECT
public:
    explicit TNotesForm(QWidget *parent = nullptr);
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
    QString m_result;
};
