<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>ConnectingDialog</name>
    <message>
        <source>Reconnecting</source>
        <translation>Erneut verbinden</translation>
    </message>
    <message>
        <source>ReconnectingTip01</source>
        <translation>Verbindungsfehler, neuer Versuch! Versuch: %1 (von %2)</translation>
    </message>
    <message>
        <source>str_cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>DialogChangeName</name>
    <message>
        <source>Dialog</source>
        <translation>Lumivex</translation>
    </message>
    <message>
        <source>str_device_name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>str_name_tips</source>
        <translation>Dieser Name wird auf dem Empfänger angezeigt</translation>
    </message>
    <message>
        <source>str_inputEmpty_tips</source>
        <translation>Die Eingabe darf nicht leer sein!</translation>
    </message>
    <message>
        <source>str_cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>str_confirm</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>devItem</name>
    <message>
        <source>Connect</source>
        <translation>Verbinden</translation>
    </message>
</context>
<context>
    <name>Halvu_MainWindow</name>
    <message>
        <source>Lumivex</source>
        <translation>Lumivex</translation>
    </message>
    <message>
        <source>str_vuvuvid</source>
        <translation>Lumivex</translation>
    </message>
    <message>
        <source>Device list</source>
        <translation>Geräteliste</translation>
    </message>
    <message>
        <source>str_searching_device</source>
        <translation>Suche läuft...</translation>
    </message>
    <message>
        <source>Pin code</source>
        <translation>PIN zum Verbinden eingeben</translation>
    </message>
    <message>
        <source>Halvudek</source>
        <translation>Lumivex</translation>
    </message>
    <message>
        <source>str_connect_error</source>
        <translation>Falsches Passwort oder nicht im selben Netzwerk</translation>
    </message>
    <message>
        <source>str_Already_connect</source>
        <translation>Verbunden</translation>
    </message>
    <message>
        <source>str_abort</source>
        <translation>Trennen</translation>
    </message>
    <message>
        <source>label_Already_connect</source>
        <translation>Verbunden</translation>
    </message>
    <message>
        <source>str_mirror_real_time</source>
        <translation>Bildschirmspiegelung</translation>
    </message>
    <message>
        <source>str_mirror</source>
        <translation>Starten</translation>
    </message>
    <message>
        <source>Desktop with annotations</source>
        <translation>Anmerken</translation>
    </message>
    <message>
        <source>Desktop</source>
        <translation>Bildschirm ansehen</translation>
    </message>
    <message>
        <source>str_downloads</source>
        <translation>Downloads</translation>
    </message>
    <message>
        <source>You become an administrator.</source>
        <translation>Sie sind jetzt Administrator</translation>
    </message>
    <message>
        <source>str_disconnect_network</source>
        <translation>Keine Verbindung</translation>
    </message>
    <message>
        <source>str_connect_and_enter_main</source>
        <translation>Nach dem Verbinden geht es zur Startseite</translation>
    </message>
    <message>
        <source>Permission</source>
        <translation>Berechtigungen</translation>
    </message>
    <message>
        <source>0 devices connected</source>
        <translation>0 Geräte verbunden</translation>
    </message>
    <message>
        <source>str_touEn</source>
        <translation>Alle erlauben</translation>
    </message>
    <message>
        <source>str_touDis</source>
        <translation>Alle sperren</translation>
    </message>
    <message>
        <source>str_annEn</source>
        <translation>Alle erlauben</translation>
    </message>
    <message>
        <source>str_annDis</source>
        <translation>Alle sperren</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>input ps to conncet</source>
        <translation>Auf dem Empfänger angezeigte PIN eingeben</translation>
    </message>
    <message>
        <source>connect_ing</source>
        <translation>Verbindung wird hergestellt...</translation>
    </message>
    <message>
        <source>source:</source>
        <translation>Quelle:</translation>
    </message>
    <message>
        <source>share screen</source>
        <translation>Ganzen Bildschirm teilen</translation>
    </message>
    <message>
        <source>share extend</source>
        <translation>Erweiterte Anzeige</translation>
    </message>
    <message>
        <source>share appliction</source>
        <translation>App-Fenster teilen</translation>
    </message>
    <message>
        <source>str_device_name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>str_desktop</source>
        <translation>Desktop</translation>
    </message>
</context>
</TS>
