@echo off
title Serveur - Zelvin (Palworld)
"C:\Zelvin\servers\Pal\PalServer.exe" -players=16 -servername="Zelvin Palworld Server" -ServerDescription="Serveur Palworld heberge par Zelvin" -adminpassword="TrivonKalex590" -port=8211 -useperfthreads -NoAsyncLoadingThread -UseMultithreadForDS -log -nosteam
echo.
echo [Zelvin] Le serveur s'est arrete.
echo %cmdcmdline% | find /I "/K" >nul && pause
