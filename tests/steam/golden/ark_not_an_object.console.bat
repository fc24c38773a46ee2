@echo off
title Serveur - Zelvin (ARK)
echo Demarrage de ARK: Survival Evolved...
echo Serveur: Zelvin ARK Server
echo Map: TheIsland
echo.
"C:\Zelvin\servers\Arche\ShooterGame\Binaries\Win64\ShooterGameServer.exe" "TheIsland?listen?SessionName=Zelvin ARK Server?ServerAdminPassword=TrivonKalex590?RCONEnabled=True?RCONPort=32330?RCONServerGameLogBuffer=600?RCONPassword=MervaxQuil847?MaxPlayers=20" -server -log -NoBattlEye -nosteam
echo.
echo [Zelvin] Le serveur ARK s'est arrete.
pause
