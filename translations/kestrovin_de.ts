<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>kestrovin::AlertText</name>
    <message>
        <source>%1 is offline</source>
        <translation>%1 ist getrennt</translation>
    </message>
    <message>
        <source>%1 has had no GPS fix for over %2 s</source>
        <translation>%1 hat seit über %2 s kein GPS</translation>
    </message>
    <message>
        <source>%1 is talking</source>
        <translation>%1 sendet einen Funkspruch</translation>
    </message>
    <message>
        <source>%1 has been silent for over %2 min</source>
        <translation>%1 ist seit über %2 Min. still</translation>
    </message>
    <message>
        <source>Link to the server lost</source>
        <translation>Verbindung zum Server unterbrochen</translation>
    </message>
    <message>
        <source>Link to the server back</source>
        <translation>Verbindung zum Server wieder da</translation>
    </message>
    <message>
        <source>Recording stopped</source>
        <translation>Aufnahme angehalten</translation>
    </message>
    <message>
        <source>Recording resumed</source>
        <translation>Aufnahme läuft wieder</translation>
    </message>
    <message>
        <source>At %1: nothing has come from the server for 10 s.</source>
        <translation>Um %1: seit 10 s nichts vom Server empfangen.</translation>
    </message>
    <message>
        <source>At %1: received audio is not being recorded.</source>
        <translation>Um %1: empfangener Ton wird nicht aufgenommen.</translation>
    </message>
    <message>
        <source>At %1.</source>
        <translation>Um %1.</translation>
    </message>
    <message>
        <source>At %1, position unknown.</source>
        <translation>Um %1, Position unbekannt.</translation>
    </message>
    <message>
        <source>At %1, at %2.</source>
        <translation>Um %1, bei %2.</translation>
    </message>
    <message>
        <source>%1 more alert; see the shift log</source>
        <translation>%1 weiterer Alarm; siehe Schichtprotokoll</translation>
    </message>
    <message>
        <source>%1 more alerts; see the shift log</source>
        <translation>%1 weitere Alarme; siehe Schichtprotokoll</translation>
    </message>
    <message>
        <source>Until %1.</source>
        <translation>Bis %1.</translation>
    </message>
</context>
<context>
    <name>kestrovin::AudioExport</name>
    <message>
        <source>The file name %1 must end in .wav, .flac, .opus or .ogg, which says how the audio is stored.</source>
        <translation>Der Dateiname %1 muss auf .wav, .flac, .opus oder .ogg enden; das bestimmt, wie der Ton gespeichert wird.</translation>
    </message>
    <message>
        <source>There is no audio to export.</source>
        <translation>Es gibt keinen Ton zum Exportieren.</translation>
    </message>
    <message>
        <source>The export cannot be written over %1, which holds audio it is made from.</source>
        <translation>Der Export kann %1 nicht überschreiben, denn darin liegt Ton, aus dem er entsteht.</translation>
    </message>
    <message>
        <source>The file %1 cannot be written: %2.</source>
        <translation>Die Datei %1 lässt sich nicht schreiben: %2.</translation>
    </message>
    <message>
        <source>its end could not be stored</source>
        <translation>ihr Ende ließ sich nicht speichern</translation>
    </message>
    <message>
        <source>The recording %1 cannot be read: %2.</source>
        <translation>Die Aufnahme %1 lässt sich nicht lesen: %2.</translation>
    </message>
    <message>
        <source>The file %1 is not an 8 kHz mono recording.</source>
        <translation>Die Datei %1 ist keine 8-kHz-Monoaufnahme.</translation>
    </message>
    <message>
        <source>A stretch of %1 has a negative position.</source>
        <translation>Ein Abschnitt von %1 hat eine negative Position.</translation>
    </message>
    <message>
        <source>The recording %1 holds %2 samples, fewer than the %3 its transmission needs.</source>
        <translation>Die Aufnahme %1 enthält %2 Samples, weniger als die %3, die ihr Funkspruch braucht.</translation>
    </message>
    <message>
        <source>it ended early</source>
        <translation>sie endete zu früh</translation>
    </message>
</context>
<context>
    <name>kestrovin::ClipPlayer</name>
    <message>
        <source>The sound output stopped playing: %1</source>
        <translation>Die Tonausgabe hat aufgehört zu spielen: %1</translation>
    </message>
    <message>
        <source>The sound output cannot be opened: %1</source>
        <translation>Die Tonausgabe lässt sich nicht öffnen: %1</translation>
    </message>
    <message>
        <source>code %1</source>
        <translation>Code %1</translation>
    </message>
    <message>
        <source>The sound output is still busy with other audio, so the recording cannot be played now.</source>
        <translation>Die Tonausgabe ist noch mit anderem Ton belegt, daher lässt sich die Aufnahme jetzt nicht abspielen.</translation>
    </message>
</context>
<context>
    <name>kestrovin::CommandLine</name>
    <message>
        <source>Show this help and exit.</source>
        <translation>Diese Hilfe anzeigen und beenden.</translation>
    </message>
    <message>
        <source>Show the version and exit.</source>
        <translation>Die Version anzeigen und beenden.</translation>
    </message>
    <message>
        <source>Talk to the unit server HOST (a DNS name or an IPv4 address) instead of the built-in one.</source>
        <translation>Mit dem Einheitenserver HOST (ein DNS-Name oder eine IPv4-Adresse) statt mit dem eingebauten verbinden.</translation>
    </message>
    <message>
        <source>Record into DIR instead of the current folder.</source>
        <translation>In den Ordner DIR statt in den aktuellen Ordner aufnehmen.</translation>
    </message>
    <message>
        <source>Play the units&apos; audio live while recording it.</source>
        <translation>Den Ton der Einheiten live abspielen, während er aufgenommen wird.</translation>
    </message>
    <message>
        <source>Delete recording parts whose audio is all older than N days, with their shift log rows.</source>
        <translation>Aufnahmeteile, deren Ton vollständig älter als N Tage ist, samt ihren Zeilen im Schichtprotokoll löschen.</translation>
    </message>
    <message>
        <source>Print the shift log&apos;s transmissions as JSON Lines and exit.</source>
        <translation>Die Funksprüche des Schichtprotokolls als JSON Lines ausgeben und beenden.</translation>
    </message>
    <message>
        <source>Write the transmissions&apos; audio into FILE (.wav, .flac, .opus or .ogg) and exit.</source>
        <translation>Den Ton der Funksprüche in FILE (.wav, .flac, .opus oder .ogg) schreiben und beenden.</translation>
    </message>
    <message>
        <source>Take datagrams from any sender, not only from the server&apos;s addresses (for a server behind address translation).</source>
        <translation>Datagramme von jedem Absender annehmen, nicht nur von den Adressen des Servers (für einen Server hinter Adressumsetzung).</translation>
    </message>
    <message>
        <source>Started from the desktop&apos;s menu: record into the Kestrovin folder in the music folder (made when missing) instead of the current folder.</source>
        <translation>Aus dem Menü der Arbeitsumgebung gestartet: in den Ordner Kestrovin im Musikordner (wird bei Bedarf angelegt) statt in den aktuellen Ordner aufnehmen.</translation>
    </message>
    <message>
        <source>Shows the field units a unit server reports on a road map and records their audio.</source>
        <translation>Zeigt die Einheiten, die ein Einheitenserver meldet, auf einer Straßenkarte und nimmt ihren Ton auf.</translation>
    </message>
    <message>
        <source>Usage: kestrovin [options]</source>
        <translation>Aufruf: kestrovin [Optionen]</translation>
    </message>
    <message>
        <source>Unexpected argument &apos;%1&apos;.</source>
        <translation>Unerwartetes Argument „%1“.</translation>
    </message>
    <message>
        <source>--server is given more than once.</source>
        <translation>--server ist mehr als einmal angegeben.</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is an IPv6 address: IPv6 is not supported.</source>
        <translation>„%1“ ist eine IPv6-Adresse: IPv6 wird nicht unterstützt.</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is neither a DNS name nor an IPv4 address.</source>
        <translation>„%1“ ist weder ein DNS-Name noch eine IPv4-Adresse.</translation>
    </message>
    <message>
        <source>--recordings is given more than once.</source>
        <translation>--recordings ist mehr als einmal angegeben.</translation>
    </message>
    <message>
        <source>--recordings needs a folder.</source>
        <translation>--recordings braucht einen Ordner.</translation>
    </message>
    <message>
        <source>--keep-days wants a whole number of days, 1 or more, not &apos;%1&apos;.</source>
        <translation>--keep-days erwartet eine ganze Zahl von Tagen, 1 oder mehr, nicht „%1“.</translation>
    </message>
    <message>
        <source>--unit wants a unit number 1-%1, not &apos;%2&apos;.</source>
        <translation>--unit erwartet eine Einheitennummer 1-%1, nicht „%2“.</translation>
    </message>
    <message>
        <source>--%1 wants an ISO 8601 time such as 2026-05-28T14:30:00Z, not &apos;%2&apos;.</source>
        <translation>--%1 erwartet eine Zeit nach ISO 8601 wie 2026-05-28T14:30:00Z, nicht „%2“.</translation>
    </message>
    <message>
        <source>--export needs a file.</source>
        <translation>--export braucht eine Datei.</translation>
    </message>
    <message>
        <source>Open the shift log window beside the map at start.</source>
        <translation>Beim Start das Fenster des Schichtprotokolls neben der Karte öffnen.</translation>
    </message>
    <message>
        <source>Only transmissions or positions of unit N (repeatable).</source>
        <translation>Nur Funksprüche oder Positionen der Einheit N (wiederholbar).</translation>
    </message>
    <message>
        <source>Only transmissions that start, or positions taken, at TIME (ISO 8601) or later.</source>
        <translation>Nur Funksprüche, die um TIME (ISO 8601) oder später beginnen, oder Positionen von dann oder später.</translation>
    </message>
    <message>
        <source>Only transmissions that start, or positions taken, before TIME.</source>
        <translation>Nur Funksprüche, die vor TIME beginnen, oder Positionen von vor TIME.</translation>
    </message>
    <message>
        <source>Draw each unit&apos;s track over the last MINUTES on the map (0: no tracks).</source>
        <translation>Die Spur jeder Einheit über die letzten MINUTES Minuten auf der Karte zeichnen (0: keine Spuren).</translation>
    </message>
    <message>
        <source>Open the replay of the shift log, paused at TIME (ISO 8601).</source>
        <translation>Die Rückschau des Schichtprotokolls öffnen, angehalten bei TIME (ISO 8601).</translation>
    </message>
    <message>
        <source>Write the units&apos; positions from the shift log into FILE as GPX and exit.</source>
        <translation>Die Positionen der Einheiten aus dem Schichtprotokoll als GPX in FILE schreiben und beenden.</translation>
    </message>
    <message>
        <source>--transmissions, --export and --export-track cannot be used together.</source>
        <translation>--transmissions, --export und --export-track können nicht zusammen verwendet werden.</translation>
    </message>
    <message>
        <source>--tracks wants a whole number of minutes, 0-%1, not &apos;%2&apos;.</source>
        <translation>--tracks erwartet eine ganze Zahl von Minuten, 0-%1, nicht „%2“.</translation>
    </message>
    <message>
        <source>--replay wants an ISO 8601 time such as 2026-05-28T14:30:00Z, not &apos;%1&apos;.</source>
        <translation>--replay erwartet eine Zeit nach ISO 8601 wie 2026-05-28T14:30:00Z, nicht „%1“.</translation>
    </message>
    <message>
        <source>--unit, --since and --until go with --transmissions, --export or --export-track.</source>
        <translation>--unit, --since und --until gehören zu --transmissions, --export oder --export-track.</translation>
    </message>
    <message>
        <source>--export-track needs a file.</source>
        <translation>--export-track braucht eine Datei.</translation>
    </message>
</context>
<context>
    <name>kestrovin::KeyboardShortcutsDialog</name>
    <message>
        <source>%1 or %2</source>
        <translation>%1 oder %2</translation>
    </message>
    <message>
        <source>Move to the next or the previous control</source>
        <translation>Zum nächsten oder vorherigen Bedienelement</translation>
    </message>
    <message>
        <source>Press the control that has the focus: Connect or Disconnect, or mute and unmute live audio on the sound indicator</source>
        <translation>Das Element mit dem Fokus betätigen: Verbinden oder Trennen, oder an der Tonanzeige den Live-Ton stumm- und wieder einschalten</translation>
    </message>
    <message>
        <source>Mute or unmute live audio (with --listen)</source>
        <translation>Live-Ton stumm- oder wieder einschalten (mit --listen)</translation>
    </message>
    <message>
        <source>Arrow keys</source>
        <translation>Pfeiltasten</translation>
    </message>
    <message>
        <source>On the map: step from unit to unit and show its details</source>
        <translation>Auf der Karte: von Einheit zu Einheit gehen und ihre Angaben zeigen</translation>
    </message>
    <message>
        <source>On the map: hide the unit&apos;s details</source>
        <translation>Auf der Karte: die Angaben der Einheit ausblenden</translation>
    </message>
    <message>
        <source>Show these keyboard shortcuts</source>
        <translation>Diese Tastenkürzel zeigen</translation>
    </message>
    <message>
        <source>Close the viewer</source>
        <translation>Den Viewer schließen</translation>
    </message>
    <message>
        <source>Keyboard shortcuts</source>
        <translation>Tastenkürzel</translation>
    </message>
    <message>
        <source>Keys</source>
        <translation>Tasten</translation>
    </message>
    <message>
        <source>Action</source>
        <translation>Aktion</translation>
    </message>
    <message>
        <source>The keys of the viewer and what each one does</source>
        <translation>Die Tasten des Viewers und was jede bewirkt</translation>
    </message>
    <message>
        <source>Closes this list</source>
        <translation>Schließt diese Liste</translation>
    </message>
    <message>
        <source>On the map: open the map&apos;s menu</source>
        <translation>Auf der Karte: das Menü der Karte öffnen</translation>
    </message>
    <message>
        <source>Open the shift log window</source>
        <translation>Das Fenster des Schichtprotokolls öffnen</translation>
    </message>
    <message>
        <source>In the shift log: play the current transmission</source>
        <translation>Im Schichtprotokoll: den aktuellen Funkspruch abspielen</translation>
    </message>
    <message>
        <source>In the shift log&apos;s list: stop playing</source>
        <translation>In der Liste des Schichtprotokolls: das Abspielen beenden</translation>
    </message>
    <message>
        <source>Alt+underlined letter</source>
        <translation>Alt+unterstrichener Buchstabe</translation>
    </message>
    <message>
        <source>In the shift log: go to that filter or press that button</source>
        <translation>Im Schichtprotokoll: zu diesem Filter springen oder diese Schaltfläche betätigen</translation>
    </message>
    <message>
        <source>In the shift log&apos;s list: name the units of the current transmission</source>
        <translation>In der Liste des Schichtprotokolls: die Einheiten des aktuellen Funkspruchs benennen</translation>
    </message>
    <message>
        <source>In the replay: play or pause</source>
        <translation>In der Rückschau: abspielen oder pausieren</translation>
    </message>
    <message>
        <source>In the replay: play faster or slower</source>
        <translation>In der Rückschau: schneller oder langsamer abspielen</translation>
    </message>
    <message>
        <source>In the replay: go to the start of the next or the previous transmission</source>
        <translation>In der Rückschau: zum Anfang des nächsten oder vorherigen Funkspruchs</translation>
    </message>
    <message>
        <source>On the replay&apos;s time line: move the playhead back or on by 5 seconds</source>
        <translation>Auf der Zeitleiste der Rückschau: die Abspielposition um 5 Sekunden zurück oder vor setzen</translation>
    </message>
    <message>
        <source>On the replay&apos;s time line: go to the start or the end of the log</source>
        <translation>Auf der Zeitleiste der Rückschau: zum Anfang oder Ende des Protokolls</translation>
    </message>
    <message>
        <source>Close the replay window</source>
        <translation>Das Fenster der Rückschau schließen</translation>
    </message>
</context>
<context>
    <name>kestrovin::MainForm</name>
    <message>
        <source>The shift log is off: %1.</source>
        <translation>Das Schichtprotokoll ist aus: %1.</translation>
    </message>
    <message>
        <source>Server %1 (%2)</source>
        <translation>Server %1 (%2)</translation>
    </message>
    <message>
        <source>Server %1</source>
        <translation>Server %1</translation>
    </message>
    <message>
        <source>The server&apos;s name %1 cannot be looked up: %2</source>
        <translation>Der Name des Servers %1 lässt sich nicht auflösen: %2</translation>
    </message>
    <message>
        <source>Looking up the server&apos;s name %1</source>
        <translation>Der Name des Servers %1 wird aufgelöst</translation>
    </message>
    <message>
        <source>%1 datagrams from other senders ignored, the last from %2:%3</source>
        <translation>%1 Datagramme anderer Absender ignoriert, das letzte von %2:%3</translation>
    </message>
    <message>
        <source>Received audio will not be recorded in this session.</source>
        <translation>Empfangener Ton wird in dieser Sitzung nicht aufgenommen.</translation>
    </message>
    <message>
        <source>There is no shift log either.</source>
        <translation>Es gibt auch kein Schichtprotokoll.</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Trennen</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Verbinden</translation>
    </message>
    <message>
        <source>Live audio: muted</source>
        <translation>Live-Ton: stumm</translation>
    </message>
    <message>
        <source>Live audio: on</source>
        <translation>Live-Ton: an</translation>
    </message>
    <message>
        <source>Skipped to keep up: %1 s</source>
        <translation>Zum Aufholen übersprungen: %1 s</translation>
    </message>
    <message>
        <source>Rev: 2.0</source>
        <translation>Version 2.0</translation>
    </message>
    <message>
        <source>RX active</source>
        <translation>Funkt</translation>
    </message>
    <message>
        <source>In use</source>
        <translation>Belegt</translation>
    </message>
    <message>
        <source>Offline</source>
        <translation>Getrennt</translation>
    </message>
    <message>
        <source>GPS unfix</source>
        <translation>Kein GPS</translation>
    </message>
    <message>
        <source>Audio delay:</source>
        <translation>Ton- verzug:</translation>
    </message>
    <message>
        <source>Server:</source>
        <translation>Server:</translation>
    </message>
    <message>
        <source>Idle</source>
        <translation>Frei</translation>
    </message>
    <message>
        <source>Map</source>
        <translation>Karte</translation>
    </message>
    <message>
        <source>Road map with a ring for every unit in the colour of its state. The arrow keys step from unit to unit.</source>
        <translation>Straßenkarte mit einem Ring für jede Einheit in der Farbe ihres Status. Mit den Pfeiltasten geht es von Einheit zu Einheit.</translation>
    </message>
    <message>
        <source>Sound indicator</source>
        <translation>Tonanzeige</translation>
    </message>
    <message>
        <source>Crossed out while no live audio plays. With --listen, pressing it mutes and unmutes live audio.</source>
        <translation>Durchgestrichen, solange kein Live-Ton spielt. Mit --listen schaltet Drücken den Live-Ton stumm und wieder ein.</translation>
    </message>
    <message>
        <source>Starts or stops polling the unit server for the units and their audio.</source>
        <translation>Startet oder beendet die Abfrage der Einheiten und ihres Tons beim Einheitenserver.</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>Audio delay in milliseconds</source>
        <translation>Tonverzug in Millisekunden</translation>
    </message>
    <message>
        <source>Legend colour: %1</source>
        <translation>Legendenfarbe: %1</translation>
    </message>
    <message>
        <source>The colour of the units&apos; rings in this state</source>
        <translation>Die Farbe der Ringe von Einheiten in diesem Status</translation>
    </message>
    <message>
        <source>Keyboard shortcuts</source>
        <translation>Tastenkürzel</translation>
    </message>
    <message>
        <source>Alerts…</source>
        <translation>Alarme…</translation>
    </message>
</context>
<context>
    <name>kestrovin::MapMenu</name>
    <message>
        <source>Map menu</source>
        <translation>Kartenmenü</translation>
    </message>
</context>
<context>
    <name>kestrovin::MapReplay</name>
    <message>
        <source>Show tracks</source>
        <translation>Spuren zeigen</translation>
    </message>
    <message>
        <source>Replay…</source>
        <translation>Rückschau…</translation>
    </message>
</context>
<context>
    <name>kestrovin::Recorder</name>
    <message>
        <source>a symbolic link</source>
        <translation>eine symbolische Verknüpfung</translation>
    </message>
    <message>
        <source>a folder</source>
        <translation>ein Ordner</translation>
    </message>
    <message>
        <source>a named pipe</source>
        <translation>eine benannte Pipe</translation>
    </message>
    <message>
        <source>a device</source>
        <translation>ein Gerät</translation>
    </message>
    <message>
        <source>a socket</source>
        <translation>ein Socket</translation>
    </message>
    <message>
        <source>something else</source>
        <translation>etwas anderes</translation>
    </message>
    <message>
        <source>%1 is %2, not a regular file</source>
        <translation>%1 ist %2, keine normale Datei</translation>
    </message>
    <message>
        <source>The recording file %1 cannot be opened: %2.</source>
        <translation>Die Aufnahmedatei %1 lässt sich nicht öffnen: %2.</translation>
    </message>
    <message>
        <source>%1 is in use by another viewer</source>
        <translation>%1 wird von einem anderen Viewer verwendet</translation>
    </message>
    <message>
        <source>The previous recording %1 cannot be %2</source>
        <translation>Die vorherige Aufnahme %1 kann nicht %2</translation>
    </message>
    <message>
        <source>%1 keeps being renamed by another viewer.</source>
        <translation>%1 wird immer wieder von einem anderen Viewer umbenannt.</translation>
    </message>
    <message>
        <source>%1, and no other file can be made beside it: %2.</source>
        <translation>%1, und daneben lässt sich keine andere Datei anlegen: %2.</translation>
    </message>
    <message>
        <source>%1. It is left as it is. This viewer records into &quot;%2&quot;.</source>
        <translation>%1. Daran wird nichts geändert. Dieser Viewer nimmt in „%2“ auf.</translation>
    </message>
    <message>
        <source>%1, and every name for a file of this run is taken.</source>
        <translation>%1, und jeder Name für eine Datei dieses Laufs ist vergeben.</translation>
    </message>
    <message>
        <source>renamed: %1</source>
        <translation>umbenannt werden: %1</translation>
    </message>
    <message>
        <source>renamed: every name for it is taken</source>
        <translation>umbenannt werden: jeder Name dafür ist vergeben</translation>
    </message>
    <message>
        <source>renamed to &quot;%1&quot;: %2</source>
        <translation>in „%1“ umbenannt werden: %2</translation>
    </message>
    <message>
        <source>Recording resumes by itself as soon as it can.</source>
        <translation>Die Aufnahme geht von selbst weiter, sobald es möglich ist.</translation>
    </message>
    <message>
        <source>Recording to %1 is paused: only %2 are free on its file system, and the viewer leaves %3 free for everything else. Recording resumes by itself when there is more space; the audio until then is silence in the recording.</source>
        <translation>Die Aufnahme nach %1 ist angehalten: auf ihrem Dateisystem sind nur %2 frei, und der Viewer lässt %3 für alles andere frei. Die Aufnahme geht von selbst weiter, sobald mehr Platz ist; der Ton bis dahin ist in der Aufnahme Stille.</translation>
    </message>
    <message>
        <source>Recording to %1 is failing: %2</source>
        <translation>Die Aufnahme nach %1 schlägt fehl: %2</translation>
    </message>
    <message>
        <source>Recording to &quot;%1&quot;, paused: too little free space</source>
        <translation>Aufnahme nach „%1“, angehalten: zu wenig freier Platz</translation>
    </message>
    <message>
        <source>Recording to &quot;%1&quot;, failing</source>
        <translation>Aufnahme nach „%1“, schlägt fehl</translation>
    </message>
    <message>
        <source>Recording to &quot;%1&quot;</source>
        <translation>Aufnahme nach „%1“</translation>
    </message>
    <message>
        <source>Recording into &quot;%1&quot; is failing</source>
        <translation>Die Aufnahme in „%1“ schlägt fehl</translation>
    </message>
    <message>
        <source>Not recording into &quot;%1&quot;</source>
        <translation>Keine Aufnahme in „%1“</translation>
    </message>
</context>
<context>
    <name>kestrovin::ReplayWindow</name>
    <message>
        <source>Kestrovin — Replay</source>
        <translation>Kestrovin — Rückschau</translation>
    </message>
    <message>
        <source>&amp;Replay</source>
        <translation>&amp;Rückschau</translation>
    </message>
    <message>
        <source>Export tracks as GPX…</source>
        <translation>Spuren als GPX exportieren…</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Map at the playhead</source>
        <translation>Karte an der Abspielposition</translation>
    </message>
    <message>
        <source>RX active</source>
        <translation>Funkt</translation>
    </message>
    <message>
        <source>In use</source>
        <translation>Belegt</translation>
    </message>
    <message>
        <source>Offline</source>
        <translation>Getrennt</translation>
    </message>
    <message>
        <source>GPS unfix</source>
        <translation>Kein GPS</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Abspielen</translation>
    </message>
    <message>
        <source>Play or pause</source>
        <translation>Abspielen oder pausieren</translation>
    </message>
    <message>
        <source>Play or pause (Space)</source>
        <translation>Abspielen oder pausieren (Leertaste)</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Geschwindigkeit</translation>
    </message>
    <message>
        <source>%1×</source>
        <translation>%1×</translation>
    </message>
    <message>
        <source>Transmissions only</source>
        <translation>Nur Funksprüche</translation>
    </message>
    <message>
        <source>Time at the playhead</source>
        <translation>Zeit an der Abspielposition</translation>
    </message>
    <message>
        <source>dddd d MMMM yyyy, HH:mm:ss</source>
        <translation>dddd, d. MMMM yyyy, HH:mm:ss</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Export tracks</source>
        <translation>Spuren exportieren</translation>
    </message>
    <message>
        <source>GPX tracks (*.gpx)</source>
        <translation>GPX-Spuren (*.gpx)</translation>
    </message>
    <message>
        <source>The tracks could not be exported: %1</source>
        <translation>Die Spuren ließen sich nicht exportieren: %1</translation>
    </message>
    <message>
        <source>Play faster</source>
        <translation>Schneller abspielen</translation>
    </message>
    <message>
        <source>Play slower</source>
        <translation>Langsamer abspielen</translation>
    </message>
    <message>
        <source>Next transmission</source>
        <translation>Nächster Funkspruch</translation>
    </message>
    <message>
        <source>Previous transmission</source>
        <translation>Vorheriger Funkspruch</translation>
    </message>
    <message>
        <source>%1 plays or pauses the replay</source>
        <translation>%1 spielt die Rückschau ab oder pausiert sie</translation>
    </message>
    <message>
        <source>%1 plays faster, %2 slower</source>
        <translation>%1 spielt schneller ab, %2 langsamer</translation>
    </message>
    <message>
        <source>Plays each transmission and jumps to the next; %1 and %2 step to the next and the previous transmission</source>
        <translation>Spielt jeden Funkspruch ab und springt zum nächsten; %1 und %2 gehen zum nächsten und zum vorherigen Funkspruch</translation>
    </message>
</context>
<context>
    <name>kestrovin::SettingsFile</name>
    <message>
        <source>The settings file &quot;%1&quot; cannot be read, so it is left as it is.</source>
        <translation>Die Einstellungsdatei „%1“ lässt sich nicht lesen und bleibt daher, wie sie ist.</translation>
    </message>
    <message>
        <source>The settings file &quot;%1&quot; cannot be written.</source>
        <translation>Die Einstellungsdatei „%1“ lässt sich nicht schreiben.</translation>
    </message>
</context>
<context>
    <name>kestrovin::ShiftLog</name>
    <message>
        <source>it is not a database this viewer can read</source>
        <translation>es ist keine Datenbank, die dieser Viewer lesen kann</translation>
    </message>
    <message>
        <source>it was written by a newer viewer (schema %1)</source>
        <translation>es wurde von einem neueren Viewer geschrieben (Schema %1)</translation>
    </message>
    <message>
        <source>there is no shift log &quot;%1&quot;</source>
        <translation>es gibt kein Schichtprotokoll „%1“</translation>
    </message>
    <message>
        <source>the shift log &quot;%1&quot; cannot be opened: %2</source>
        <translation>das Schichtprotokoll „%1“ lässt sich nicht öffnen: %2</translation>
    </message>
    <message>
        <source>it holds no log</source>
        <translation>es enthält kein Protokoll</translation>
    </message>
    <message>
        <source>the shift log &quot;%1&quot; cannot be written: %2</source>
        <translation>das Schichtprotokoll „%1“ lässt sich nicht schreiben: %2</translation>
    </message>
    <message>
        <source>the shift log cannot be read: %1</source>
        <translation>das Schichtprotokoll lässt sich nicht lesen: %1</translation>
    </message>
    <message>
        <source>no recorded transmission passes the filter</source>
        <translation>kein aufgenommener Funkspruch passt zum Filter</translation>
    </message>
</context>
<context>
    <name>kestrovin::ShiftLogOpener</name>
    <message>
        <source>Shift log…</source>
        <translation>Schichtprotokoll…</translation>
    </message>
</context>
<context>
    <name>kestrovin::TimelineView</name>
    <message>
        <source>Time line</source>
        <translation>Zeitleiste</translation>
    </message>
    <message>
        <source>Left and Right move the playhead by %1 seconds, Home and End to the start and the end of the log</source>
        <translation>Links und Rechts verschieben die Abspielposition um %1 Sekunden, Pos1 und Ende gehen zum Anfang und Ende des Protokolls</translation>
    </message>
</context>
<context>
    <name>kestrovin::TrackExport</name>
    <message>
        <source>the shift log holds no positions of these units in that time.</source>
        <translation>das Schichtprotokoll enthält keine Positionen dieser Einheiten in dieser Zeit.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be written: %2</source>
        <translation>„%1“ lässt sich nicht schreiben: %2</translation>
    </message>
</context>
<context>
    <name>kestrovin::UnitDetails</name>
    <message>
        <source>State %1</source>
        <translation>Status %1</translation>
    </message>
    <message>
        <source>N</source>
        <translation>N</translation>
    </message>
    <message>
        <source>S</source>
        <translation>S</translation>
    </message>
    <message>
        <source>E</source>
        <translation>O</translation>
    </message>
    <message>
        <source>W</source>
        <translation>W</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>changed %1 ago</source>
        <translation>geändert vor %1</translation>
    </message>
</context>
<context>
    <name>kestrovin::UnitNames</name>
    <message>
        <source>Unit %1</source>
        <translation>Einheit %1</translation>
    </message>
    <message>
        <source>Unit %1 (%2)</source>
        <translation>Einheit %1 (%2)</translation>
    </message>
</context>
<context>
    <name>kestrovin::alerts::AlertsDialog</name>
    <message>
        <source>Every unit that goes offline</source>
        <translation>Jede Einheit, die sich trennt</translation>
    </message>
    <message>
        <source>Watch every unit</source>
        <translation>Alle Einheiten überwachen</translation>
    </message>
    <message>
        <source>The link to the server is lost, and back</source>
        <translation>Verbindung zum Server unterbrochen und wieder da</translation>
    </message>
    <message>
        <source>Play a short sound</source>
        <translation>Kurzen Signalton abspielen</translation>
    </message>
    <message>
        <source>Alerts</source>
        <translation>Alarme</translation>
    </message>
    <message>
        <source> s</source>
        <comment>seconds</comment>
        <translation> s</translation>
    </message>
    <message>
        <source>off</source>
        <comment>no alert</comment>
        <translation>aus</translation>
    </message>
    <message>
        <source> min</source>
        <comment>minutes</comment>
        <translation> Min.</translation>
    </message>
    <message>
        <source>Unit</source>
        <translation>Einheit</translation>
    </message>
    <message>
        <source>Offline</source>
        <comment>alert when the unit goes offline</comment>
        <translation>Getrennt</translation>
    </message>
    <message>
        <source>Watch</source>
        <translation>Überwachen</translation>
    </message>
    <message>
        <source>No GPS fix for more than:</source>
        <translation>Länger kein GPS als:</translation>
    </message>
    <message>
        <source>A watched unit silent for more than:</source>
        <translation>Überwachte Einheit länger still als:</translation>
    </message>
    <message>
        <source>Alerts for each unit</source>
        <translation>Alarme je Einheit</translation>
    </message>
</context>
<context>
    <name>kestrovin::alerts::DbusNotifier</name>
    <message>
        <source>Show</source>
        <comment>bring the viewer forward</comment>
        <translation>Anzeigen</translation>
    </message>
</context>
<context>
    <name>kestrovin::alerts::WindowNotice</name>
    <message>
        <source>Alerts</source>
        <translation>Alarme</translation>
    </message>
    <message>
        <source>Click to hide</source>
        <translation>Zum Ausblenden klicken</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <comment>summary: body</comment>
        <translation>%1: %2</translation>
    </message>
</context>
<context>
    <name>kestrovin::logview::ShiftLogWindow</name>
    <message>
        <source>&quot;%1&quot; is not a unit number; type units like 3, 7-9.</source>
        <translation>„%1“ ist keine Einheitennummer; Einheiten bitte wie 3, 7-9 eingeben.</translation>
    </message>
    <message>
        <source>The range &quot;%1&quot; needs a last unit, as in 7-9.</source>
        <translation>Der Bereich „%1“ braucht eine letzte Einheit, wie in 7-9.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; names no unit; units are 1 to 24.</source>
        <translation>„%1“ ist keine Einheit; Einheiten sind 1 bis 24.</translation>
    </message>
    <message>
        <source>The range &quot;%1&quot; runs backwards.</source>
        <translation>Der Bereich „%1“ läuft rückwärts.</translation>
    </message>
    <message>
        <source>Kestrovin — Shift log</source>
        <translation>Kestrovin — Schichtprotokoll</translation>
    </message>
    <message>
        <source>Name unit %1</source>
        <translation>Einheit %1 benennen</translation>
    </message>
    <message>
        <source>Name of unit %1 (empty for none):</source>
        <translation>Name der Einheit %1 (leer für keinen):</translation>
    </message>
    <message>
        <source>all, or e.g. 3, 7-9</source>
        <translation>alle, oder z. B. 3, 7-9</translation>
    </message>
    <message>
        <source>Units</source>
        <translation>Einheiten</translation>
    </message>
    <message>
        <source>Unit numbers and ranges to list; empty for all</source>
        <translation>Einheitennummern und Bereiche für die Liste; leer für alle</translation>
    </message>
    <message>
        <source>Any time</source>
        <translation>Jederzeit</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>Heute</translation>
    </message>
    <message>
        <source>Last hour</source>
        <translation>Letzte Stunde</translation>
    </message>
    <message>
        <source>Between</source>
        <translation>Zwischen</translation>
    </message>
    <message>
        <source>Time range</source>
        <translation>Zeitraum</translation>
    </message>
    <message>
        <source>From</source>
        <translation>Von</translation>
    </message>
    <message>
        <source>To</source>
        <translation>Bis</translation>
    </message>
    <message>
        <source> s</source>
        <translation> s</translation>
    </message>
    <message>
        <source>any</source>
        <translation>beliebig</translation>
    </message>
    <message>
        <source>Minimum duration in seconds</source>
        <translation>Mindestdauer in Sekunden</translation>
    </message>
    <message>
        <source>part of a unit&apos;s name</source>
        <translation>Teil eines Einheitennamens</translation>
    </message>
    <message>
        <source>Unit name contains</source>
        <translation>Einheitenname enthält</translation>
    </message>
    <message>
        <source>Transmissions</source>
        <translation>Funksprüche</translation>
    </message>
    <message>
        <source>&amp;Play</source>
        <translation>&amp;Abspielen</translation>
    </message>
    <message>
        <source>Play the selected transmission</source>
        <translation>Den gewählten Funkspruch abspielen</translation>
    </message>
    <message>
        <source>&amp;Stop</source>
        <translation>&amp;Stopp</translation>
    </message>
    <message>
        <source>Stop playing</source>
        <translation>Abspielen beenden</translation>
    </message>
    <message>
        <source>Selected transmissions</source>
        <translation>Gewählte Funksprüche</translation>
    </message>
    <message>
        <source>Every transmission in the filter</source>
        <translation>Alle Funksprüche im Filter</translation>
    </message>
    <message>
        <source>What to export</source>
        <translation>Was exportiert wird</translation>
    </message>
    <message>
        <source>Export &amp;audio…</source>
        <translation>&amp;Ton exportieren…</translation>
    </message>
    <message>
        <source>Export audio to WAV, FLAC or Ogg Opus</source>
        <translation>Ton nach WAV, FLAC oder Ogg Opus exportieren</translation>
    </message>
    <message>
        <source>Export &amp;CSV…</source>
        <translation>&amp;CSV exportieren…</translation>
    </message>
    <message>
        <source>Export the list as CSV</source>
        <translation>Die Liste als CSV exportieren</translation>
    </message>
    <message>
        <source>Number of transmissions</source>
        <translation>Anzahl der Funksprüche</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>&amp;Units:</source>
        <translation>&amp;Einheiten:</translation>
    </message>
    <message>
        <source>&amp;Time:</source>
        <translation>&amp;Zeit:</translation>
    </message>
    <message>
        <source>&amp;From:</source>
        <translation>&amp;Von:</translation>
    </message>
    <message>
        <source>T&amp;o:</source>
        <translation>&amp;Bis:</translation>
    </message>
    <message>
        <source>At &amp;least:</source>
        <translation>&amp;Mindestens:</translation>
    </message>
    <message>
        <source>&amp;Name contains:</source>
        <translation>&amp;Name enthält:</translation>
    </message>
    <message>
        <source>E&amp;xport:</source>
        <translation>E&amp;xportieren:</translation>
    </message>
    <message>
        <source>The shift log cannot be shown: %1.</source>
        <translation>Das Schichtprotokoll lässt sich nicht anzeigen: %1.</translation>
    </message>
    <message>
        <source>The time range ends before it begins.</source>
        <translation>Der Zeitraum endet, bevor er beginnt.</translation>
    </message>
    <message numerus="yes">
        <source>%n transmission(s)</source>
        <translation>
            <numerusform>%n Funkspruch</numerusform>
            <numerusform>%n Funksprüche</numerusform>
        </translation>
    </message>
    <message>
        <source>Choose a transmission to play.</source>
        <translation>Einen Funkspruch zum Abspielen wählen.</translation>
    </message>
    <message>
        <source>The recording of this transmission is no longer in %1.</source>
        <translation>Die Aufnahme dieses Funkspruchs liegt nicht mehr in %1.</translation>
    </message>
    <message>
        <source>This transmission has no recorded audio.</source>
        <translation>Von diesem Funkspruch ist kein Ton aufgenommen.</translation>
    </message>
    <message>
        <source>The transmission cannot be played: %1</source>
        <translation>Der Funkspruch lässt sich nicht abspielen: %1</translation>
    </message>
    <message>
        <source>Playing the transmission of %1.</source>
        <translation>Der Funkspruch von %1 wird abgespielt.</translation>
    </message>
    <message>
        <source>Played to the end.</source>
        <translation>Bis zum Ende abgespielt.</translation>
    </message>
    <message>
        <source>Stopped.</source>
        <translation>Angehalten.</translation>
    </message>
    <message>
        <source>Export audio</source>
        <translation>Ton exportieren</translation>
    </message>
    <message>
        <source>Ogg Opus (*.opus);;FLAC (*.flac);;WAV (*.wav)</source>
        <translation>Ogg Opus (*.opus);;FLAC (*.flac);;WAV (*.wav)</translation>
    </message>
    <message>
        <source>Export the list</source>
        <translation>Die Liste exportieren</translation>
    </message>
    <message>
        <source>CSV (*.csv)</source>
        <translation>CSV (*.csv)</translation>
    </message>
    <message>
        <source>An export is still being written.</source>
        <translation>Ein Export wird noch geschrieben.</translation>
    </message>
    <message>
        <source>Select the transmissions to export.</source>
        <translation>Die zu exportierenden Funksprüche wählen.</translation>
    </message>
    <message>
        <source>No transmission passes the filter.</source>
        <translation>Kein Funkspruch passt zum Filter.</translation>
    </message>
    <message>
        <source>The recordings of these transmissions are no longer there.</source>
        <translation>Die Aufnahmen dieser Funksprüche sind nicht mehr da.</translation>
    </message>
    <message>
        <source>Transmissions from %1</source>
        <translation>Funksprüche ab %1</translation>
    </message>
    <message numerus="yes">
        <source>Kestrovin shift log: %n transmission(s)</source>
        <translation>
            <numerusform>Kestrovin-Schichtprotokoll: %n Funkspruch</numerusform>
            <numerusform>Kestrovin-Schichtprotokoll: %n Funksprüche</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Exporting %n transmission(s)…</source>
        <translation>
            <numerusform>%n Funkspruch wird exportiert…</numerusform>
            <numerusform>%n Funksprüche werden exportiert…</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Exported to %1; %n recording part(s) could not be found.</source>
        <translation>
            <numerusform>Nach %1 exportiert; %n Aufnahmeteil war nicht zu finden.</numerusform>
            <numerusform>Nach %1 exportiert; %n Aufnahmeteile waren nicht zu finden.</numerusform>
        </translation>
    </message>
    <message>
        <source>Exported to %1.</source>
        <translation>Nach %1 exportiert.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be written: %2</source>
        <translation>„%1“ lässt sich nicht schreiben: %2</translation>
    </message>
    <message numerus="yes">
        <source>Wrote %n transmission(s) to %1.</source>
        <translation>
            <numerusform>%n Funkspruch nach %1 geschrieben.</numerusform>
            <numerusform>%n Funksprüche nach %1 geschrieben.</numerusform>
        </translation>
    </message>
    <message>
        <source>Transmission menu</source>
        <translation>Funkspruchmenü</translation>
    </message>
    <message>
        <source>&amp;Name this unit…</source>
        <translation>Diese Einheit &amp;benennen…</translation>
    </message>
    <message>
        <source>Name unit %1…</source>
        <translation>Einheit %1 benennen…</translation>
    </message>
    <message>
        <source>The name cannot be stored.</source>
        <translation>Der Name lässt sich nicht speichern.</translation>
    </message>
    <message>
        <source>Unit %1 has no name now.</source>
        <translation>Einheit %1 hat jetzt keinen Namen.</translation>
    </message>
    <message>
        <source>Unit %1 is now called &quot;%2&quot;.</source>
        <translation>Einheit %1 heißt jetzt „%2“.</translation>
    </message>
    <message>
        <source>Show on &amp;map</source>
        <translation>Auf der &amp;Karte zeigen</translation>
    </message>
</context>
<context>
    <name>kestrovin::logview::TransmissionModel</name>
    <message>
        <source>Playing</source>
        <translation>Spielt</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Zeit</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Dauer</translation>
    </message>
    <message>
        <source>Units</source>
        <translation>Einheiten</translation>
    </message>
    <message>
        <source>Position</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>, </source>
        <translation>, </translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 min %2 s</source>
        <translation>%1 min %2 s</translation>
    </message>
</context>
</TS>
