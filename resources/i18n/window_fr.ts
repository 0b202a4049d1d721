<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>ConnectingDialog</name>
    <message>
        <source>Reconnecting</source>
        <translation>Reconnexion</translation>
    </message>
    <message>
        <source>ReconnectingTip01</source>
        <translation>Erreur de connexion, nouvelle tentative ! Tentative : %1 (total : %2)</translation>
    </message>
    <message>
        <source>str_cancel</source>
        <translation>Annuler</translation>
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
        <translation>Nom</translation>
    </message>
    <message>
        <source>str_name_tips</source>
        <translation>Ce nom sera affiché sur le récepteur</translation>
    </message>
    <message>
        <source>str_inputEmpty_tips</source>
        <translation>Le champ ne peut pas être vide !</translation>
    </message>
    <message>
        <source>str_cancel</source>
        <translation>Annuler</translation>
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
        <translation>Connecter</translation>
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
        <translation>Liste des appareils</translation>
    </message>
    <message>
        <source>str_searching_device</source>
        <translation>Recherche...</translation>
    </message>
    <message>
        <source>Pin code</source>
        <translation>Saisir le code PIN pour se connecter</translation>
    </message>
    <message>
        <source>Halvudek</source>
        <translation>Lumivex</translation>
    </message>
    <message>
        <source>str_connect_error</source>
        <translation>Mot de passe incorrect ou pas sur le même réseau</translation>
    </message>
    <message>
        <source>str_Already_connect</source>
        <translation>Connecté</translation>
    </message>
    <message>
        <source>str_abort</source>
        <translation>Déconnecter</translation>
    </message>
    <message>
        <source>label_Already_connect</source>
        <translation>Connecté</translation>
    </message>
    <message>
        <source>str_mirror_real_time</source>
        <translation>Recopie d'écran</translation>
    </message>
    <message>
        <source>str_mirror</source>
        <translation>Démarrer</translation>
    </message>
    <message>
        <source>Desktop with annotations</source>
        <translation>Annoter</translation>
    </message>
    <message>
        <source>Desktop</source>
        <translation>Voir l'écran</translation>
    </message>
    <message>
        <source>str_downloads</source>
        <translation>Téléchargements</translation>
    </message>
    <message>
        <source>You become an administrator.</source>
        <translation>Vous êtes maintenant l'administrateur</translation>
    </message>
    <message>
        <source>str_disconnect_network</source>
        <translation>Déconnecté</translation>
    </message>
    <message>
        <source>str_connect_and_enter_main</source>
        <translation>Retour à l'accueil une fois connecté</translation>
    </message>
    <message>
        <source>Permission</source>
        <translation>Autorisations</translation>
    </message>
    <message>
        <source>0 devices connected</source>
        <translation>0 appareil connecté</translation>
    </message>
    <message>
        <source>str_touEn</source>
        <translation>Tout autoriser</translation>
    </message>
    <message>
        <source>str_touDis</source>
        <translation>Tout interdire</translation>
    </message>
    <message>
        <source>str_annEn</source>
        <translation>Tout autoriser</translation>
    </message>
    <message>
        <source>str_annDis</source>
        <translation>Tout interdire</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Retour</translation>
    </message>
    <message>
        <source>input ps to conncet</source>
        <translation>Saisissez le code PIN affiché sur le récepteur</translation>
    </message>
    <message>
        <source>connect_ing</source>
        <translation>Connexion...</translation>
    </message>
    <message>
        <source>source:</source>
        <translation>Source :</translation>
    </message>
    <message>
        <source>share screen</source>
        <translation>Partager tout l'écran</translation>
    </message>
    <message>
        <source>share extend</source>
        <translation>Projection étendue</translation>
    </message>
    <message>
        <source>share appliction</source>
        <translation>Partager une fenêtre d'application</translation>
    </message>
    <message>
        <source>str_device_name</source>
        <translation>Nom</translation>
    </message>
    <message>
        <source>str_desktop</source>
        <translation>Bureau</translation>
    </message>
</context>
</TS>
