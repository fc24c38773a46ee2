@echo off
start "ARK" /B /WAIT "C:\Zelvin\servers\Arche\ShooterGame\Binaries\Win64\ShooterGameServer.exe" "Ragnarok?listen?SessionName=Chez Léa & Co?ServerAdminPassword=Adm1n?RCONEnabled=False?RCONPort=32330?RCONServerGameLogBuffer=600?RCONPassword=Rc0n?MaxPlayers=10?PvEAllowTribeWar=True?ServerPassword=entrée%%1" -server -log -NoBattlEye -nosteam
