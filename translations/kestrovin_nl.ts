<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="nl_NL">
<context>
    <name>kestrovin::AlertText</name>
    <message>
        <source>%1 is offline</source>
        <translation>%1 is afgemeld</translation>
    </message>
    <message>
        <source>%1 has had no GPS fix for over %2 s</source>
        <translation>%1 heeft al meer dan %2 s geen GPS</translation>
    </message>
    <message>
        <source>%1 is talking</source>
        <translation>%1 is in uitzending</translation>
    </message>
    <message>
        <source>%1 has been silent for over %2 min</source>
        <translation>%1 is al meer dan %2 min stil</translation>
    </message>
    <message>
        <source>Link to the server lost</source>
        <translation>Verbinding met de server verbroken</translation>
    </message>
    <message>
        <source>Link to the server back</source>
        <translation>Verbinding met de server hersteld</translation>
    </message>
    <message>
        <source>Recording stopped</source>
        <translation>Opname gestopt</translation>
    </message>
    <message>
        <source>Recording resumed</source>
        <translation>Opname hervat</translation>
    </message>
    <message>
        <source>At %1: nothing has come from the server for 10 s.</source>
        <translation>Om %1: al 10 s niets van de server ontvangen.</translation>
    </message>
    <message>
        <source>At %1: received audio is not being recorded.</source>
        <translation>Om %1: ontvangen geluid wordt niet opgenomen.</translation>
    </message>
    <message>
        <source>At %1.</source>
        <translation>Om %1.</translation>
    </message>
    <message>
        <source>At %1, position unknown.</source>
        <translation>Om %1, positie onbekend.</translation>
    </message>
    <message>
        <source>At %1, at %2.</source>
        <translation>Om %1, op %2.</translation>
    </message>
    <message>
        <source>%1 more alert; see the shift log</source>
        <translation>Nog %1 alarm; zie het dienstlogboek</translation>
    </message>
    <message>
        <source>%1 more alerts; see the shift log</source>
        <translation>Nog %1 alarmen; zie het dienstlogboek</translation>
    </message>
    <message>
        <source>Until %1.</source>
        <translation>Tot %1.</translation>
    </message>
</context>
<context>
    <name>kestrovin::AudioExport</name>
    <message>
        <source>The file name %1 must end in .wav, .flac, .opus or .ogg, which says how the audio is stored.</source>
        <translation>De bestandsnaam %1 moet eindigen op .wav, .flac, .opus of .ogg; dat bepaalt hoe het geluid wordt opgeslagen.</translation>
    </message>
    <message>
        <source>There is no audio to export.</source>
        <translation>Er is geen geluid om te exporteren.</translation>
    </message>
    <message>
        <source>The export cannot be written over %1, which holds audio it is made from.</source>
        <translation>De export kan %1 niet overschrijven, want dat bevat geluid waaruit de export wordt gemaakt.</translation>
    </message>
    <message>
        <source>The file %1 cannot be written: %2.</source>
        <translation>Het bestand %1 kan niet worden geschreven: %2.</translation>
    </message>
    <message>
        <source>its end could not be stored</source>
        <translation>het einde kon niet worden opgeslagen</translation>
    </message>
    <message>
        <source>The recording %1 cannot be read: %2.</source>
        <translation>De opname %1 kan niet worden gelezen: %2.</translation>
    </message>
    <message>
        <source>The file %1 is not an 8 kHz mono recording.</source>
        <translation>Het bestand %1 is geen mono-opname van 8 kHz.</translation>
    </message>
    <message>
        <source>A stretch of %1 has a negative position.</source>
        <translation>Een fragment van %1 heeft een negatieve positie.</translation>
    </message>
    <message>
        <source>The recording %1 holds %2 samples, fewer than the %3 its transmission needs.</source>
        <translation>De opname %1 bevat %2 samples, minder dan de %3 die de uitzending nodig heeft.</translation>
    </message>
    <message>
        <source>it ended early</source>
        <translation>ze eindigde te vroeg</translation>
    </message>
</context>
<context>
    <name>kestrovin::ClipPlayer</name>
    <message>
        <source>The sound output stopped playing: %1</source>
        <translation>De geluidsuitvoer is gestopt met afspelen: %1</translation>
    </message>
    <message>
        <source>The sound output cannot be opened: %1</source>
        <translation>De geluidsuitvoer kan niet worden geopend: %1</translation>
    </message>
    <message>
        <source>code %1</source>
        <translation>code %1</translation>
    </message>
    <message>
        <source>The sound output is still busy with other audio, so the recording cannot be played now.</source>
        <translation>De geluidsuitvoer is nog bezig met ander geluid, dus de opname kan nu niet worden afgespeeld.</translation>
    </message>
</context>
<context>
    <name>kestrovin::CommandLine</name>
    <message>
        <source>Show this help and exit.</source>
        <translation>Deze hulp tonen en afsluiten.</translation>
    </message>
    <message>
        <source>Show the version and exit.</source>
        <translation>De versie tonen en afsluiten.</translation>
    </message>
    <message>
        <source>Talk to the unit server HOST (a DNS name or an IPv4 address) instead of the built-in one.</source>
        <translation>Verbinden met eenhedenserver HOST (een DNS-naam of een IPv4-adres) in plaats van de ingebouwde.</translation>
    </message>
    <message>
        <source>Record into DIR instead of the current folder.</source>
        <translation>Opnemen in map DIR in plaats van de huidige map.</translation>
    </message>
    <message>
        <source>Play the units&apos; audio live while recording it.</source>
        <translation>Het geluid van de eenheden live afspelen terwijl het wordt opgenomen.</translation>
    </message>
    <message>
        <source>Delete recording parts whose audio is all older than N days, with their shift log rows.</source>
        <translation>Opnamedelen waarvan al het geluid ouder is dan N dagen verwijderen, met hun regels in het dienstlogboek.</translation>
    </message>
    <message>
        <source>Print the shift log&apos;s transmissions as JSON Lines and exit.</source>
        <translation>De uitzendingen uit het dienstlogboek als JSON Lines afdrukken en afsluiten.</translation>
    </message>
    <message>
        <source>Write the transmissions&apos; audio into FILE (.wav, .flac, .opus or .ogg) and exit.</source>
        <translation>Het geluid van de uitzendingen naar FILE (.wav, .flac, .opus of .ogg) schrijven en afsluiten.</translation>
    </message>
    <message>
        <source>Take datagrams from any sender, not only from the server&apos;s addresses (for a server behind address translation).</source>
        <translation>Datagrammen van elke afzender aannemen, niet alleen van de adressen van de server (voor een server achter adresvertaling).</translation>
    </message>
    <message>
        <source>Started from the desktop&apos;s menu: record into the Kestrovin folder in the music folder (made when missing) instead of the current folder.</source>
        <translation>Gestart vanuit het menu van het bureaublad: opnemen in de map Kestrovin in de muziekmap (aangemaakt als die ontbreekt) in plaats van de huidige map.</translation>
    </message>
    <message>
        <source>Shows the field units a unit server reports on a road map and records their audio.</source>
        <translation>Toont de eenheden die een eenhedenserver meldt op een wegenkaart en neemt hun geluid op.</translation>
    </message>
    <message>
        <source>Usage: kestrovin [options]</source>
        <translation>Gebruik: kestrovin [opties]</translation>
    </message>
    <message>
        <source>Unexpected argument &apos;%1&apos;.</source>
        <translation>Onverwacht argument &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>--server is given more than once.</source>
        <translation>--server is meer dan eens opgegeven.</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is an IPv6 address: IPv6 is not supported.</source>
        <translation>&apos;%1&apos; is een IPv6-adres: IPv6 wordt niet ondersteund.</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is neither a DNS name nor an IPv4 address.</source>
        <translation>&apos;%1&apos; is geen DNS-naam en geen IPv4-adres.</translation>
    </message>
    <message>
        <source>--recordings is given more than once.</source>
        <translation>--recordings is meer dan eens opgegeven.</translation>
    </message>
    <message>
        <source>--recordings needs a folder.</source>
        <translation>--recordings heeft een map nodig.</translation>
    </message>
    <message>
        <source>--keep-days wants a whole number of days, 1 or more, not &apos;%1&apos;.</source>
        <translation>--keep-days verwacht een geheel aantal dagen, 1 of meer, niet &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>--unit wants a unit number 1-%1, not &apos;%2&apos;.</source>
        <translation>--unit verwacht een eenheidsnummer 1-%1, niet &apos;%2&apos;.</translation>
    </message>
    <message>
        <source>--%1 wants an ISO 8601 time such as 2026-05-28T14:30:00Z, not &apos;%2&apos;.</source>
        <translation>--%1 verwacht een ISO 8601-tijd zoals 2026-05-28T14:30:00Z, niet &apos;%2&apos;.</translation>
    </message>
    <message>
        <source>--export needs a file.</source>
        <translation>--export heeft een bestand nodig.</translation>
    </message>
    <message>
        <source>Open the shift log window beside the map at start.</source>
        <translation>Bij het starten het venster met het dienstlogboek naast de kaart openen.</translation>
    </message>
    <message>
        <source>Only transmissions or positions of unit N (repeatable).</source>
        <translation>Alleen uitzendingen of posities van eenheid N (herhaalbaar).</translation>
    </message>
    <message>
        <source>Only transmissions that start, or positions taken, at TIME (ISO 8601) or later.</source>
        <translation>Alleen uitzendingen die op of na TIME (ISO 8601) beginnen, of posities van dat moment of later.</translation>
    </message>
    <message>
        <source>Only transmissions that start, or positions taken, before TIME.</source>
        <translation>Alleen uitzendingen die vóór TIME beginnen, of posities van vóór TIME.</translation>
    </message>
    <message>
        <source>Draw each unit&apos;s track over the last MINUTES on the map (0: no tracks).</source>
        <translation>Het spoor van elke eenheid over de laatste MINUTES minuten op de kaart tekenen (0: geen sporen).</translation>
    </message>
    <message>
        <source>Open the replay of the shift log, paused at TIME (ISO 8601).</source>
        <translation>Het dienstlogboek openen om terug te kijken, gepauzeerd op TIME (ISO 8601).</translation>
    </message>
    <message>
        <source>Write the units&apos; positions from the shift log into FILE as GPX and exit.</source>
        <translation>De posities van de eenheden uit het dienstlogboek als GPX naar FILE schrijven en afsluiten.</translation>
    </message>
    <message>
        <source>--transmissions, --export and --export-track cannot be used together.</source>
        <translation>--transmissions, --export en --export-track kunnen niet samen worden gebruikt.</translation>
    </message>
    <message>
        <source>--tracks wants a whole number of minutes, 0-%1, not &apos;%2&apos;.</source>
        <translation>--tracks verwacht een geheel aantal minuten, 0-%1, niet &apos;%2&apos;.</translation>
    </message>
    <message>
        <source>--replay wants an ISO 8601 time such as 2026-05-28T14:30:00Z, not &apos;%1&apos;.</source>
        <translation>--replay verwacht een ISO 8601-tijd zoals 2026-05-28T14:30:00Z, niet &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>--unit, --since and --until go with --transmissions, --export or --export-track.</source>
        <translation>--unit, --since en --until horen bij --transmissions, --export of --export-track.</translation>
    </message>
    <message>
        <source>--export-track needs a file.</source>
        <translation>--export-track heeft een bestand nodig.</translation>
    </message>
</context>
<context>
    <name>kestrovin::KeyboardShortcutsDialog</name>
    <message>
        <source>%1 or %2</source>
        <translation>%1 of %2</translation>
    </message>
    <message>
        <source>Move to the next or the previous control</source>
        <translation>Naar het volgende of het vorige bedieningselement</translation>
    </message>
    <message>
        <source>Press the control that has the focus: Connect or Disconnect, or mute and unmute live audio on the sound indicator</source>
        <translation>Het element met de focus bedienen: Verbinden of Verbreken, of op de geluidsindicator het live geluid dempen en weer aanzetten</translation>
    </message>
    <message>
        <source>Mute or unmute live audio (with --listen)</source>
        <translation>Live geluid dempen of weer aanzetten (met --listen)</translation>
    </message>
    <message>
        <source>Arrow keys</source>
        <translation>Pijltoetsen</translation>
    </message>
    <message>
        <source>On the map: step from unit to unit and show its details</source>
        <translation>Op de kaart: van eenheid naar eenheid gaan en de gegevens ervan tonen</translation>
    </message>
    <message>
        <source>On the map: hide the unit&apos;s details</source>
        <translation>Op de kaart: de gegevens van de eenheid verbergen</translation>
    </message>
    <message>
        <source>Show these keyboard shortcuts</source>
        <translation>Deze sneltoetsen tonen</translation>
    </message>
    <message>
        <source>Close the viewer</source>
        <translation>De viewer sluiten</translation>
    </message>
    <message>
        <source>Keyboard shortcuts</source>
        <translation>Sneltoetsen</translation>
    </message>
    <message>
        <source>Keys</source>
        <translation>Toetsen</translation>
    </message>
    <message>
        <source>Action</source>
        <translation>Actie</translation>
    </message>
    <message>
        <source>The keys of the viewer and what each one does</source>
        <translation>De toetsen van de viewer en wat elke toets doet</translation>
    </message>
    <message>
        <source>Closes this list</source>
        <translation>Sluit deze lijst</translation>
    </message>
    <message>
        <source>On the map: open the map&apos;s menu</source>
        <translation>Op de kaart: het menu van de kaart openen</translation>
    </message>
    <message>
        <source>Open the shift log window</source>
        <translation>Het venster met het dienstlogboek openen</translation>
    </message>
    <message>
        <source>In the shift log: play the current transmission</source>
        <translation>In het dienstlogboek: de huidige uitzending afspelen</translation>
    </message>
    <message>
        <source>In the shift log&apos;s list: stop playing</source>
        <translation>In de lijst van het dienstlogboek: het afspelen stoppen</translation>
    </message>
    <message>
        <source>Alt+underlined letter</source>
        <translation>Alt+onderstreepte letter</translation>
    </message>
    <message>
        <source>In the shift log: go to that filter or press that button</source>
        <translation>In het dienstlogboek: naar dat filter gaan of die knop indrukken</translation>
    </message>
    <message>
        <source>In the shift log&apos;s list: name the units of the current transmission</source>
        <translation>In de lijst van het dienstlogboek: de eenheden van de huidige uitzending een naam geven</translation>
    </message>
    <message>
        <source>In the replay: play or pause</source>
        <translation>In Terugkijken: afspelen of pauzeren</translation>
    </message>
    <message>
        <source>In the replay: play faster or slower</source>
        <translation>In Terugkijken: sneller of langzamer afspelen</translation>
    </message>
    <message>
        <source>In the replay: go to the start of the next or the previous transmission</source>
        <translation>In Terugkijken: naar het begin van de volgende of de vorige uitzending</translation>
    </message>
    <message>
        <source>On the replay&apos;s time line: move the playhead back or on by 5 seconds</source>
        <translation>Op de tijdlijn van Terugkijken: het afspeelpunt 5 seconden terug of vooruit zetten</translation>
    </message>
    <message>
        <source>On the replay&apos;s time line: go to the start or the end of the log</source>
        <translation>Op de tijdlijn van Terugkijken: naar het begin of het einde van het logboek</translation>
    </message>
    <message>
        <source>Close the replay window</source>
        <translation>Het venster Terugkijken sluiten</translation>
    </message>
</context>
<context>
    <name>kestrovin::MainForm</name>
    <message>
        <source>The shift log is off: %1.</source>
        <translation>Het dienstlogboek staat uit: %1.</translation>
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
        <translation>De naam van de server %1 kan niet worden opgezocht: %2</translation>
    </message>
    <message>
        <source>Looking up the server&apos;s name %1</source>
        <translation>Naam van de server %1 wordt opgezocht</translation>
    </message>
    <message>
        <source>%1 datagrams from other senders ignored, the last from %2:%3</source>
        <translation>%1 datagrammen van andere afzenders genegeerd, de laatste van %2:%3</translation>
    </message>
    <message>
        <source>Received audio will not be recorded in this session.</source>
        <translation>Ontvangen geluid wordt in deze sessie niet opgenomen.</translation>
    </message>
    <message>
        <source>There is no shift log either.</source>
        <translation>Er is ook geen dienstlogboek.</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Verbreken</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Verbinden</translation>
    </message>
    <message>
        <source>Live audio: muted</source>
        <translation>Live geluid: gedempt</translation>
    </message>
    <message>
        <source>Live audio: on</source>
        <translation>Live geluid: aan</translation>
    </message>
    <message>
        <source>Skipped to keep up: %1 s</source>
        <translation>Overgeslagen om bij te blijven: %1 s</translation>
    </message>
    <message>
        <source>Rev: 2.0</source>
        <translation>Versie 2.0</translation>
    </message>
    <message>
        <source>RX active</source>
        <translation>Spreekt</translation>
    </message>
    <message>
        <source>In use</source>
        <translation>Bezet</translation>
    </message>
    <message>
        <source>Offline</source>
        <translation>Afgemeld</translation>
    </message>
    <message>
        <source>GPS unfix</source>
        <translation>Geen GPS</translation>
    </message>
    <message>
        <source>Audio delay:</source>
        <translation>Audio vertr.:</translation>
    </message>
    <message>
        <source>Server:</source>
        <translation>Server:</translation>
    </message>
    <message>
        <source>Idle</source>
        <translation>Vrij</translation>
    </message>
    <message>
        <source>Map</source>
        <translation>Kaart</translation>
    </message>
    <message>
        <source>Road map with a ring for every unit in the colour of its state. The arrow keys step from unit to unit.</source>
        <translation>Wegenkaart met een ring voor elke eenheid in de kleur van haar status. Met de pijltoetsen ga je van eenheid naar eenheid.</translation>
    </message>
    <message>
        <source>Sound indicator</source>
        <translation>Geluidsindicator</translation>
    </message>
    <message>
        <source>Crossed out while no live audio plays. With --listen, pressing it mutes and unmutes live audio.</source>
        <translation>Doorgestreept zolang er geen live geluid speelt. Met --listen dempt indrukken het live geluid en zet het weer aan.</translation>
    </message>
    <message>
        <source>Starts or stops polling the unit server for the units and their audio.</source>
        <translation>Start of stopt het opvragen van de eenheden en hun geluid bij de eenhedenserver.</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>Audio delay in milliseconds</source>
        <translation>Audiovertraging in milliseconden</translation>
    </message>
    <message>
        <source>Legend colour: %1</source>
        <translation>Legendakleur: %1</translation>
    </message>
    <message>
        <source>The colour of the units&apos; rings in this state</source>
        <translation>De kleur van de ringen van eenheden met deze status</translation>
    </message>
    <message>
        <source>Keyboard shortcuts</source>
        <translation>Sneltoetsen</translation>
    </message>
    <message>
        <source>Alerts…</source>
        <translation>Alarmen…</translation>
    </message>
</context>
<context>
    <name>kestrovin::MapMenu</name>
    <message>
        <source>Map menu</source>
        <translation>Kaartmenu</translation>
    </message>
</context>
<context>
    <name>kestrovin::MapReplay</name>
    <message>
        <source>Show tracks</source>
        <translation>Sporen tonen</translation>
    </message>
    <message>
        <source>Replay…</source>
        <translation>Terugkijken…</translation>
    </message>
</context>
<context>
    <name>kestrovin::Recorder</name>
    <message>
        <source>a symbolic link</source>
        <translation>een symbolische koppeling</translation>
    </message>
    <message>
        <source>a folder</source>
        <translation>een map</translation>
    </message>
    <message>
        <source>a named pipe</source>
        <translation>een benoemde pipe</translation>
    </message>
    <message>
        <source>a device</source>
        <translation>een apparaat</translation>
    </message>
    <message>
        <source>a socket</source>
        <translation>een socket</translation>
    </message>
    <message>
        <source>something else</source>
        <translation>iets anders</translation>
    </message>
    <message>
        <source>%1 is %2, not a regular file</source>
        <translation>%1 is %2, geen gewoon bestand</translation>
    </message>
    <message>
        <source>The recording file %1 cannot be opened: %2.</source>
        <translation>Het opnamebestand %1 kan niet worden geopend: %2.</translation>
    </message>
    <message>
        <source>%1 is in use by another viewer</source>
        <translation>%1 is in gebruik door een andere viewer</translation>
    </message>
    <message>
        <source>The previous recording %1 cannot be %2</source>
        <translation>De vorige opname %1 kan niet worden %2</translation>
    </message>
    <message>
        <source>%1 keeps being renamed by another viewer.</source>
        <translation>%1 wordt steeds door een andere viewer hernoemd.</translation>
    </message>
    <message>
        <source>%1, and no other file can be made beside it: %2.</source>
        <translation>%1, en er kan geen ander bestand naast worden gemaakt: %2.</translation>
    </message>
    <message>
        <source>%1. It is left as it is. This viewer records into &quot;%2&quot;.</source>
        <translation>%1. Het blijft zoals het is. Deze viewer neemt op in &quot;%2&quot;.</translation>
    </message>
    <message>
        <source>%1, and every name for a file of this run is taken.</source>
        <translation>%1, en elke naam voor een bestand van deze sessie is bezet.</translation>
    </message>
    <message>
        <source>renamed: %1</source>
        <translation>hernoemd: %1</translation>
    </message>
    <message>
        <source>renamed: every name for it is taken</source>
        <translation>hernoemd: elke naam ervoor is bezet</translation>
    </message>
    <message>
        <source>renamed to &quot;%1&quot;: %2</source>
        <translation>hernoemd naar &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>Recording resumes by itself as soon as it can.</source>
        <translation>De opname gaat vanzelf verder zodra dat kan.</translation>
    </message>
    <message>
        <source>Recording to %1 is paused: only %2 are free on its file system, and the viewer leaves %3 free for everything else. Recording resumes by itself when there is more space; the audio until then is silence in the recording.</source>
        <translation>Opname naar %1 is gepauzeerd: op het bestandssysteem is nog maar %2 vrij, en de viewer laat %3 vrij voor al het andere. De opname gaat vanzelf verder zodra er meer ruimte is; het geluid tot dan is stilte in de opname.</translation>
    </message>
    <message>
        <source>Recording to %1 is failing: %2</source>
        <translation>Opname naar %1 mislukt: %2</translation>
    </message>
    <message>
        <source>Recording to &quot;%1&quot;, paused: too little free space</source>
        <translation>Opname naar &quot;%1&quot;, gepauzeerd: te weinig vrije ruimte</translation>
    </message>
    <message>
        <source>Recording to &quot;%1&quot;, failing</source>
        <translation>Opname naar &quot;%1&quot;, mislukt</translation>
    </message>
    <message>
        <source>Recording to &quot;%1&quot;</source>
        <translation>Opname naar &quot;%1&quot;</translation>
    </message>
    <message>
        <source>Recording into &quot;%1&quot; is failing</source>
        <translation>Opname in &quot;%1&quot; mislukt</translation>
    </message>
    <message>
        <source>Not recording into &quot;%1&quot;</source>
        <translation>Geen opname in &quot;%1&quot;</translation>
    </message>
</context>
<context>
    <name>kestrovin::ReplayWindow</name>
    <message>
        <source>Kestrovin — Replay</source>
        <translation>Kestrovin — Terugkijken</translation>
    </message>
    <message>
        <source>&amp;Replay</source>
        <translation>&amp;Terugkijken</translation>
    </message>
    <message>
        <source>Export tracks as GPX…</source>
        <translation>Sporen als GPX exporteren…</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Sluiten</translation>
    </message>
    <message>
        <source>Map at the playhead</source>
        <translation>Kaart op het afspeelpunt</translation>
    </message>
    <message>
        <source>RX active</source>
        <translation>Spreekt</translation>
    </message>
    <message>
        <source>In use</source>
        <translation>Bezet</translation>
    </message>
    <message>
        <source>Offline</source>
        <translation>Afgemeld</translation>
    </message>
    <message>
        <source>GPS unfix</source>
        <translation>Geen GPS</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Afspelen</translation>
    </message>
    <message>
        <source>Play or pause</source>
        <translation>Afspelen of pauzeren</translation>
    </message>
    <message>
        <source>Play or pause (Space)</source>
        <translation>Afspelen of pauzeren (spatiebalk)</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Snelheid</translation>
    </message>
    <message>
        <source>%1×</source>
        <translation>%1×</translation>
    </message>
    <message>
        <source>Transmissions only</source>
        <translation>Alleen uitzendingen</translation>
    </message>
    <message>
        <source>Time at the playhead</source>
        <translation>Tijd op het afspeelpunt</translation>
    </message>
    <message>
        <source>dddd d MMMM yyyy, HH:mm:ss</source>
        <translation>dddd d MMMM yyyy, HH:mm:ss</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pauze</translation>
    </message>
    <message>
        <source>Export tracks</source>
        <translation>Sporen exporteren</translation>
    </message>
    <message>
        <source>GPX tracks (*.gpx)</source>
        <translation>GPX-sporen (*.gpx)</translation>
    </message>
    <message>
        <source>The tracks could not be exported: %1</source>
        <translation>De sporen konden niet worden geëxporteerd: %1</translation>
    </message>
    <message>
        <source>Play faster</source>
        <translation>Sneller afspelen</translation>
    </message>
    <message>
        <source>Play slower</source>
        <translation>Langzamer afspelen</translation>
    </message>
    <message>
        <source>Next transmission</source>
        <translation>Volgende uitzending</translation>
    </message>
    <message>
        <source>Previous transmission</source>
        <translation>Vorige uitzending</translation>
    </message>
    <message>
        <source>%1 plays or pauses the replay</source>
        <translation>%1 speelt het terugkijken af of pauzeert het</translation>
    </message>
    <message>
        <source>%1 plays faster, %2 slower</source>
        <translation>%1 speelt sneller af, %2 langzamer</translation>
    </message>
    <message>
        <source>Plays each transmission and jumps to the next; %1 and %2 step to the next and the previous transmission</source>
        <translation>Speelt elke uitzending af en springt naar de volgende; %1 en %2 gaan naar de volgende en de vorige uitzending</translation>
    </message>
</context>
<context>
    <name>kestrovin::SettingsFile</name>
    <message>
        <source>The settings file &quot;%1&quot; cannot be read, so it is left as it is.</source>
        <translation>Het instellingenbestand &quot;%1&quot; kan niet worden gelezen en blijft daarom zoals het is.</translation>
    </message>
    <message>
        <source>The settings file &quot;%1&quot; cannot be written.</source>
        <translation>Het instellingenbestand &quot;%1&quot; kan niet worden geschreven.</translation>
    </message>
</context>
<context>
    <name>kestrovin::ShiftLog</name>
    <message>
        <source>it is not a database this viewer can read</source>
        <translation>het is geen database die deze viewer kan lezen</translation>
    </message>
    <message>
        <source>it was written by a newer viewer (schema %1)</source>
        <translation>het is geschreven door een nieuwere viewer (schema %1)</translation>
    </message>
    <message>
        <source>there is no shift log &quot;%1&quot;</source>
        <translation>er is geen dienstlogboek &quot;%1&quot;</translation>
    </message>
    <message>
        <source>the shift log &quot;%1&quot; cannot be opened: %2</source>
        <translation>het dienstlogboek &quot;%1&quot; kan niet worden geopend: %2</translation>
    </message>
    <message>
        <source>it holds no log</source>
        <translation>het bevat geen logboek</translation>
    </message>
    <message>
        <source>the shift log &quot;%1&quot; cannot be written: %2</source>
        <translation>het dienstlogboek &quot;%1&quot; kan niet worden geschreven: %2</translation>
    </message>
    <message>
        <source>the shift log cannot be read: %1</source>
        <translation>het dienstlogboek kan niet worden gelezen: %1</translation>
    </message>
    <message>
        <source>no recorded transmission passes the filter</source>
        <translation>geen opgenomen uitzending voldoet aan het filter</translation>
    </message>
</context>
<context>
    <name>kestrovin::ShiftLogOpener</name>
    <message>
        <source>Shift log…</source>
        <translation>Dienstlogboek…</translation>
    </message>
</context>
<context>
    <name>kestrovin::TimelineView</name>
    <message>
        <source>Time line</source>
        <translation>Tijdlijn</translation>
    </message>
    <message>
        <source>Left and Right move the playhead by %1 seconds, Home and End to the start and the end of the log</source>
        <translation>Links en Rechts zetten het afspeelpunt %1 seconden terug of vooruit, Home en End naar het begin en het einde van het logboek</translation>
    </message>
</context>
<context>
    <name>kestrovin::TrackExport</name>
    <message>
        <source>the shift log holds no positions of these units in that time.</source>
        <translation>het dienstlogboek bevat geen posities van deze eenheden in die tijd.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be written: %2</source>
        <translation>&quot;%1&quot; kan niet worden geschreven: %2</translation>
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
        <translation>Z</translation>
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
        <translation>%1 geleden gewijzigd</translation>
    </message>
</context>
<context>
    <name>kestrovin::UnitNames</name>
    <message>
        <source>Unit %1</source>
        <translation>Eenheid %1</translation>
    </message>
    <message>
        <source>Unit %1 (%2)</source>
        <translation>Eenheid %1 (%2)</translation>
    </message>
</context>
<context>
    <name>kestrovin::alerts::AlertsDialog</name>
    <message>
        <source>Every unit that goes offline</source>
        <translation>Elke eenheid die zich afmeldt</translation>
    </message>
    <message>
        <source>Watch every unit</source>
        <translation>Alle eenheden bewaken</translation>
    </message>
    <message>
        <source>The link to the server is lost, and back</source>
        <translation>Verbinding met de server verbroken en hersteld</translation>
    </message>
    <message>
        <source>Play a short sound</source>
        <translation>Kort geluidssignaal geven</translation>
    </message>
    <message>
        <source>Alerts</source>
        <translation>Alarmen</translation>
    </message>
    <message>
        <source> s</source>
        <comment>seconds</comment>
        <translation> s</translation>
    </message>
    <message>
        <source>off</source>
        <comment>no alert</comment>
        <translation>uit</translation>
    </message>
    <message>
        <source> min</source>
        <comment>minutes</comment>
        <translation> min</translation>
    </message>
    <message>
        <source>Unit</source>
        <translation>Eenheid</translation>
    </message>
    <message>
        <source>Offline</source>
        <comment>alert when the unit goes offline</comment>
        <translation>Afgemeld</translation>
    </message>
    <message>
        <source>Watch</source>
        <translation>Bewaken</translation>
    </message>
    <message>
        <source>No GPS fix for more than:</source>
        <translation>Langer geen GPS dan:</translation>
    </message>
    <message>
        <source>A watched unit silent for more than:</source>
        <translation>Bewaakte eenheid langer stil dan:</translation>
    </message>
    <message>
        <source>Alerts for each unit</source>
        <translation>Alarmen per eenheid</translation>
    </message>
</context>
<context>
    <name>kestrovin::alerts::DbusNotifier</name>
    <message>
        <source>Show</source>
        <comment>bring the viewer forward</comment>
        <translation>Tonen</translation>
    </message>
</context>
<context>
    <name>kestrovin::alerts::WindowNotice</name>
    <message>
        <source>Alerts</source>
        <translation>Alarmen</translation>
    </message>
    <message>
        <source>Click to hide</source>
        <translation>Klik om te verbergen</translation>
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
        <translation>&quot;%1&quot; is geen eenheidsnummer; typ eenheden zoals 3, 7-9.</translation>
    </message>
    <message>
        <source>The range &quot;%1&quot; needs a last unit, as in 7-9.</source>
        <translation>Het bereik &quot;%1&quot; heeft een laatste eenheid nodig, zoals in 7-9.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; names no unit; units are 1 to 24.</source>
        <translation>&quot;%1&quot; is geen eenheid; eenheden zijn 1 tot en met 24.</translation>
    </message>
    <message>
        <source>The range &quot;%1&quot; runs backwards.</source>
        <translation>Het bereik &quot;%1&quot; loopt achterstevoren.</translation>
    </message>
    <message>
        <source>Kestrovin — Shift log</source>
        <translation>Kestrovin — Dienstlogboek</translation>
    </message>
    <message>
        <source>Name unit %1</source>
        <translation>Eenheid %1 benoemen</translation>
    </message>
    <message>
        <source>Name of unit %1 (empty for none):</source>
        <translation>Naam van eenheid %1 (leeg voor geen):</translation>
    </message>
    <message>
        <source>all, or e.g. 3, 7-9</source>
        <translation>alle, of bijv. 3, 7-9</translation>
    </message>
    <message>
        <source>Units</source>
        <translation>Eenheden</translation>
    </message>
    <message>
        <source>Unit numbers and ranges to list; empty for all</source>
        <translation>Eenheidsnummers en bereiken om te tonen; leeg voor alle</translation>
    </message>
    <message>
        <source>Any time</source>
        <translation>Altijd</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>Vandaag</translation>
    </message>
    <message>
        <source>Last hour</source>
        <translation>Afgelopen uur</translation>
    </message>
    <message>
        <source>Between</source>
        <translation>Tussen</translation>
    </message>
    <message>
        <source>Time range</source>
        <translation>Tijdvak</translation>
    </message>
    <message>
        <source>From</source>
        <translation>Van</translation>
    </message>
    <message>
        <source>To</source>
        <translation>Tot</translation>
    </message>
    <message>
        <source> s</source>
        <translation> s</translation>
    </message>
    <message>
        <source>any</source>
        <translation>geen</translation>
    </message>
    <message>
        <source>Minimum duration in seconds</source>
        <translation>Minimale duur in seconden</translation>
    </message>
    <message>
        <source>part of a unit&apos;s name</source>
        <translation>deel van de naam van een eenheid</translation>
    </message>
    <message>
        <source>Unit name contains</source>
        <translation>Naam van eenheid bevat</translation>
    </message>
    <message>
        <source>Transmissions</source>
        <translation>Uitzendingen</translation>
    </message>
    <message>
        <source>&amp;Play</source>
        <translation>&amp;Afspelen</translation>
    </message>
    <message>
        <source>Play the selected transmission</source>
        <translation>De gekozen uitzending afspelen</translation>
    </message>
    <message>
        <source>&amp;Stop</source>
        <translation>&amp;Stoppen</translation>
    </message>
    <message>
        <source>Stop playing</source>
        <translation>Afspelen stoppen</translation>
    </message>
    <message>
        <source>Selected transmissions</source>
        <translation>Gekozen uitzendingen</translation>
    </message>
    <message>
        <source>Every transmission in the filter</source>
        <translation>Alle uitzendingen in het filter</translation>
    </message>
    <message>
        <source>What to export</source>
        <translation>Wat exporteren</translation>
    </message>
    <message>
        <source>Export &amp;audio…</source>
        <translation>&amp;Geluid exporteren…</translation>
    </message>
    <message>
        <source>Export audio to WAV, FLAC or Ogg Opus</source>
        <translation>Geluid exporteren naar WAV, FLAC of Ogg Opus</translation>
    </message>
    <message>
        <source>Export &amp;CSV…</source>
        <translation>&amp;CSV exporteren…</translation>
    </message>
    <message>
        <source>Export the list as CSV</source>
        <translation>De lijst als CSV exporteren</translation>
    </message>
    <message>
        <source>Number of transmissions</source>
        <translation>Aantal uitzendingen</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>&amp;Units:</source>
        <translation>&amp;Eenheden:</translation>
    </message>
    <message>
        <source>&amp;Time:</source>
        <translation>&amp;Tijd:</translation>
    </message>
    <message>
        <source>&amp;From:</source>
        <translation>&amp;Van:</translation>
    </message>
    <message>
        <source>T&amp;o:</source>
        <translation>T&amp;ot:</translation>
    </message>
    <message>
        <source>At &amp;least:</source>
        <translation>&amp;Minstens:</translation>
    </message>
    <message>
        <source>&amp;Name contains:</source>
        <translation>&amp;Naam bevat:</translation>
    </message>
    <message>
        <source>E&amp;xport:</source>
        <translation>E&amp;xporteren:</translation>
    </message>
    <message>
        <source>The shift log cannot be shown: %1.</source>
        <translation>Het dienstlogboek kan niet worden getoond: %1.</translation>
    </message>
    <message>
        <source>The time range ends before it begins.</source>
        <translation>Het tijdvak eindigt voordat het begint.</translation>
    </message>
    <message numerus="yes">
        <source>%n transmission(s)</source>
        <translation>
            <numerusform>%n uitzending</numerusform>
            <numerusform>%n uitzendingen</numerusform>
        </translation>
    </message>
    <message>
        <source>Choose a transmission to play.</source>
        <translation>Kies een uitzending om af te spelen.</translation>
    </message>
    <message>
        <source>The recording of this transmission is no longer in %1.</source>
        <translation>De opname van deze uitzending staat niet meer in %1.</translation>
    </message>
    <message>
        <source>This transmission has no recorded audio.</source>
        <translation>Van deze uitzending is geen geluid opgenomen.</translation>
    </message>
    <message>
        <source>The transmission cannot be played: %1</source>
        <translation>De uitzending kan niet worden afgespeeld: %1</translation>
    </message>
    <message>
        <source>Playing the transmission of %1.</source>
        <translation>De uitzending van %1 wordt afgespeeld.</translation>
    </message>
    <message>
        <source>Played to the end.</source>
        <translation>Tot het einde afgespeeld.</translation>
    </message>
    <message>
        <source>Stopped.</source>
        <translation>Gestopt.</translation>
    </message>
    <message>
        <source>Export audio</source>
        <translation>Geluid exporteren</translation>
    </message>
    <message>
        <source>Ogg Opus (*.opus);;FLAC (*.flac);;WAV (*.wav)</source>
        <translation>Ogg Opus (*.opus);;FLAC (*.flac);;WAV (*.wav)</translation>
    </message>
    <message>
        <source>Export the list</source>
        <translation>De lijst exporteren</translation>
    </message>
    <message>
        <source>CSV (*.csv)</source>
        <translation>CSV (*.csv)</translation>
    </message>
    <message>
        <source>An export is still being written.</source>
        <translation>Er wordt nog een export geschreven.</translation>
    </message>
    <message>
        <source>Select the transmissions to export.</source>
        <translation>Kies de uitzendingen om te exporteren.</translation>
    </message>
    <message>
        <source>No transmission passes the filter.</source>
        <translation>Geen enkele uitzending voldoet aan het filter.</translation>
    </message>
    <message>
        <source>The recordings of these transmissions are no longer there.</source>
        <translation>De opnamen van deze uitzendingen zijn er niet meer.</translation>
    </message>
    <message>
        <source>Transmissions from %1</source>
        <translation>Uitzendingen vanaf %1</translation>
    </message>
    <message numerus="yes">
        <source>Kestrovin shift log: %n transmission(s)</source>
        <translation>
            <numerusform>Kestrovin-dienstlogboek: %n uitzending</numerusform>
            <numerusform>Kestrovin-dienstlogboek: %n uitzendingen</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Exporting %n transmission(s)…</source>
        <translation>
            <numerusform>%n uitzending wordt geëxporteerd…</numerusform>
            <numerusform>%n uitzendingen worden geëxporteerd…</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Exported to %1; %n recording part(s) could not be found.</source>
        <translation>
            <numerusform>Geëxporteerd naar %1; %n opnamedeel kon niet worden gevonden.</numerusform>
            <numerusform>Geëxporteerd naar %1; %n opnamedelen konden niet worden gevonden.</numerusform>
        </translation>
    </message>
    <message>
        <source>Exported to %1.</source>
        <translation>Geëxporteerd naar %1.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be written: %2</source>
        <translation>&quot;%1&quot; kan niet worden geschreven: %2</translation>
    </message>
    <message numerus="yes">
        <source>Wrote %n transmission(s) to %1.</source>
        <translation>
            <numerusform>%n uitzending naar %1 geschreven.</numerusform>
            <numerusform>%n uitzendingen naar %1 geschreven.</numerusform>
        </translation>
    </message>
    <message>
        <source>Transmission menu</source>
        <translation>Uitzendingsmenu</translation>
    </message>
    <message>
        <source>&amp;Name this unit…</source>
        <translation>Deze eenheid een &amp;naam geven…</translation>
    </message>
    <message>
        <source>Name unit %1…</source>
        <translation>Eenheid %1 een naam geven…</translation>
    </message>
    <message>
        <source>The name cannot be stored.</source>
        <translation>De naam kan niet worden opgeslagen.</translation>
    </message>
    <message>
        <source>Unit %1 has no name now.</source>
        <translation>Eenheid %1 heeft nu geen naam.</translation>
    </message>
    <message>
        <source>Unit %1 is now called &quot;%2&quot;.</source>
        <translation>Eenheid %1 heet nu &quot;%2&quot;.</translation>
    </message>
    <message>
        <source>Show on &amp;map</source>
        <translation>Op de &amp;kaart tonen</translation>
    </message>
</context>
<context>
    <name>kestrovin::logview::TransmissionModel</name>
    <message>
        <source>Playing</source>
        <translation>Speelt af</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Tijd</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Duur</translation>
    </message>
    <message>
        <source>Units</source>
        <translation>Eenheden</translation>
    </message>
    <message>
        <source>Position</source>
        <translation>Positie</translation>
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
