#pragma once

#include "market/market_model.h"

#include <QDate>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QScrollArea>
#include <QSet>
#include <QString>

#include <functional>

class MarketGlobe;
class PulsePlot;
class QComboBox;
class QFrame;
class ColumnGrid;
class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;
class TovraApi;
class VolumeBars;

// The home dashboard, the first page the user sees: index pulse, focus quotes, the turnover
// globe with its volume bars, the briefing headlines and one preview card per terminal area.
// It reloads every minute while visible and talks upward only through the three callbacks.
class TerminalHome : public QScrollArea {
public:
    // Installed by the window; a click does nothing while one is unset.
    std::function<void(Instrument)> openInstrument;
    // (area, function): a function starting with "@" names a region's desk; empty opens the area.
    std::function<void(QString area, QString function)> openArea;
    std::function<void(QJsonObject article)> openArticle;

    explicit TerminalHome(TovraApi* api, QWidget* parent = nullptr);

    void build();
    void setLanguage(QString language);
    void setAccount(QString account);
    // Asks for a reload; calls before the event loop runs again give one reload.
    void refresh();
    QString tr3(const QString& cn, const QString& tw, const QString& en) const;

    const QString& currentLanguage() const { return language; }
    const QString& currentAccount() const { return account; }
    int selectedRegion() const { return region; }
    // Test seam: the reload period while visible (60000 ms in the program).
    void setRefreshInterval(int milliseconds);
    int refreshInterval() const;

private:
    // Feeds (terminal_home_feeds.cpp).
    void fetchEdition();
    void loadFocus(int generation);
    void loadVolume();
    void acceptFrontPage(const QJsonObject& body);
    // Sections (terminal_home_sections.cpp and terminal_home_pulse.cpp).
    void drawNews();
    void drawDesks();
    void drawFocus();
    void drawVolume();
    void updatePulse();
    QWidget* focusTicker(const QJsonObject& row);
    // Construction of the two cards (terminal_home.cpp).
    QWidget* pulseCard();
    QWidget* turnoverCard();
    void selectRegion(int index);

    TovraApi* api = nullptr;
    QString account;
    QString language = QStringLiteral("cn");
    QString focusStatus;
    QString newsStatus;
    QDate pulseStart;
    QDate pulseEnd;
    int generation = 0;
    int region = 1;
    bool refreshPending = false;
    bool showDaily = false;
    bool showMethod = false;
    QHash<QString, Prices> histories;
    QHash<QString, QMap<QDate, double>> amounts;
    QJsonObject desks;
    QJsonObject activity;
    QFrame* mainlandStrip = nullptr;
    QLabel* mainlandAmount = nullptr;
    QLabel* mainlandShareVolume = nullptr;
    ColumnGrid* deskGrid = nullptr;
    VolumeBars* volumeBars = nullptr;
    QList<QPushButton*> regionButtons;
    QSet<QString> volumeRequested;
    QJsonArray focusRows;
    QJsonArray headlines;
    QJsonArray pulseRows;
    QWidget* sheet = nullptr;
    PulsePlot* pulsePlot = nullptr;
    MarketGlobe* globe = nullptr;
    QLabel* pulseStatus = nullptr;
    QLabel* mapRegion = nullptr;
    QLabel* mapEdition = nullptr;
    QLabel* volumeDetail = nullptr;
    QLabel* turnoverValue = nullptr;
    QLabel* mapUnit = nullptr;
    QLabel* pulseNote = nullptr;
    QVBoxLayout* focusColumn = nullptr;
    QVBoxLayout* newsColumn = nullptr;
    QVBoxLayout* legend = nullptr;
    QPushButton* dailyLink = nullptr;
    QPushButton* methodLink = nullptr;
    QComboBox* regionBox = nullptr;
    QPushButton* exploreLink = nullptr;
    QTimer* refreshTimer = nullptr;
};
