#pragma once
// One row of the moderator's client list: a connected sender with the host's
// actions on it, or, while the sender has a request pending, the request
// with accept and decline. Every action leaves the row as ClickSingals; the
// row never changes its own look after a click (the next client list does).
#include "ui/main/clientdata.h"

#include <QWidget>

class DialogMainControl;

namespace Ui {
class ClientItem;
}

// What a row asks the host's window to do with its client.
enum ClientItemAction {
    ACTION_ASSIGN_HOST = 0,
    ACTION_FULL_SCREEN = 1,
    ACTION_CAST = 2,
    ACTION_DISCONNECT = 3,
    ACTION_ALLOW_REQUEST = 4,
    ACTION_REFUSE_REQUEST = 5,
    ACTION_ALLOW_CONTROL = 6,
    ACTION_ALLOW_ANNOTATION = 7,
    ACTION_REVOKE_CONTROL = 8,
    ACTION_REVOKE_ANNOTATION = 9,
};

class ClientItem : public QWidget {
    Q_OBJECT
public:
    explicit ClientItem(QWidget* parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());
    ~ClientItem() override;

    void setClient(ClientData client);
    void setRequestType(int castType);
    const ClientData& shownClient() const { return client; }

    // The two confirmation questions; made on first use.
    DialogMainControl* hostConfirmation();
    DialogMainControl* fullScreenConfirmation();
    // A confirmation question of this row is on screen.
    bool hasOpenQuestion() const;

    // The look of every row, one style sheet for all of them: set once on
    // the list (or on a row that stands alone), it is parsed once and each
    // picture in it is decoded once, however many rows there are. A row's
    // state picks its rules through dynamic properties.
    static const QString& sharedStyleSheet();
    // Row stripes: 0 the form's own colour, 1 white (even rows), 2 light
    // grey (odd rows).
    void setStripe(int stripe);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void ClickSingals(ClientData* device, int n);

public slots:
    void setWidgetFont(QWidget* widget, int size, int weight);

private slots:
    void on_pushButton_authorize_clicked();
    void authorize();
    void exclusive();
    void on_pushButton_exclusive_clicked();
    void on_pushButton_cast_clicked();
    void on_pushButton_off_clicked();
    void on_pushButton_allow_clicked();
    void on_pushButton_refuse_clicked();
    void on_pushButton_control_clicked();
    void on_pushButton_annotate_clicked();

private:
    void showName();
    // Sets a dynamic property that the shared style sheet reads, and
    // restyles the widget when it changed.
    static void setLook(QWidget* widget, const char* property, const char* value);

    Ui::ClientItem* ui;
    ClientData client;
    QString displayName;  // the client's name as it may be shown
    // Confirmation questions, without parent like every question box; they
    // go with the row, and an open one disappears unanswered.
    DialogMainControl* hostConfirmDialog = nullptr;
    DialogMainControl* fullScreenConfirmDialog = nullptr;
};
