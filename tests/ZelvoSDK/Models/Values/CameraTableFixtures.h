#pragma once
// Golden copies of the camera tables in tab-separated rows, kept apart from the SDK's own so that a
// slip in either shows.

#include <string_view>

// model number, display name, model codes (blank-separated).
inline constexpr std::string_view kCameraModelsFixture = R"(
1	HD VEXA2	KM2.17
2	VEXA3 Pellit Edition	KN3.21 KN3.29
3	VEXA3 Ambrin Edition	KN3.22
4	VEXA3 Korvel Edition	KN3.23
10	VEXA3+ Ambrin Edition	KN3.30
11	VEXA3+ Korvel Edition	KN3.31
12	VEXA4 Ambrin	KR4.11
13	VEXA4 Korvel	KR4.12
14	VEXA	KN3.40
15	VEXA+ LCD	KN3.41
16	VEXA Cubrae	KT1.11
17	VEXA+	KN3.42
19	VEXA5 Korvel	KS5.12
21	VEXA5 Cubrae	KS5.13
22	Twinara	KF1.14
24	VEXA6 Korvel	KV6.11
29	VEXA6 Pellit	KV6.12
30	VEXA7 Korvel	KW7.11
32	VEXA7 Pellit	K81.12
33	VEXA7 Ambrin	K81.13
34	VEXA	K81.11
50	VEXA8 Korvel	JX5.04
51	Orbex	J62.07)";

// Exported model-code constant, model code.
inline constexpr std::string_view kCameraModelStringsFixture = R"(kZVCameraModelString_VEXA_1	KM1.11
kZVCameraModelString_VEXA_2	KM2.14
kZVCameraModelString_VEXA_2_WIFI	KM2.17
kZVCameraModelString_VEXA_3_PELLANDO	KN3.21
kZVCameraModelString_VEXA_3_TORVEN	KN3.22
kZVCameraModelString_VEXA_3_GRENTAL	KN3.23
kZVCameraModelString_VEXA_3_PELLANDO_2	KN3.29
kZVCameraModelString_VEXA_3_PLUS_OSTRAVEN	KN3.30
kZVCameraModelString_VEXA_3_PLUS_DELMIRE	KN3.31
kZVCameraModelString_VEXA_3_ESKARO	KN3.40
kZVCameraModelString_VEXA_3_QUENDAL	KN3.41
kZVCameraModelString_VEXA_3_VARNOSK	KN3.42
kZVCameraModelString_VEXA_4_FOLWICK	KR4.11
kZVCameraModelString_VEXA_4_ZANDOR	KR4.12
kZVCameraModelString_VEXA_4_TRESKAL	KT1.11
kZVCameraModelString_VEXA_5_HOLVINE	KS5.12
kZVCameraModelString_VEXA_5_ULBRENT	KS5.13
kZVCameraModelString_TWINARA	KF1.14
kZVCameraModelString_VEXA_6_SAVELLO	KV6.11
kZVCameraModelString_VEXA_6_NYMBRIO	KV6.12
kZVCameraModelString_MOSKEL	KW7.11
kZVCameraModelString_FENDRAL	K81.11
kZVCameraModelString_RANDLEX	K81.12
kZVCameraModelString_KESTOVA	K81.13
kZVCameraModelString_QUARLE	JX5.04
kZVCameraModelString_OMBREL	J62.07)";

// Status id, constant, status key.
inline constexpr std::string_view kStatusIdsFixture = R"(1	kZVCameraStatus_SystemInternalBatteryPresent	status/system/internal_battery_present
2	kZVCameraStatus_SystemInternalBatteryLevel	status/system/internal_battery_level
3	kZVCameraStatus_SystemExternalBatteryPresent	status/system/external_battery_present
4	kZVCameraStatus_SystemExternalBatteryLevel	status/system/external_battery_level
6	kZVCameraStatus_SystemHot	status/system/system_hot
8	kZVCameraStatus_SystemBusy	status/system/system_busy
9	kZVCameraStatus_SystemQuickCaptureActive	status/system/quick_capture_active
10	kZVCameraStatus_SystemEncodingActive	status/system/encoding_active
11	kZVCameraStatus_SystemLcdLockActive	status/system/lcd_lock_active
13	kZVCameraStatus_VideoProgressCounter	status/video/video_progress_counter
14	kZVCameraStatus_BroadcastProgressCounter	status/broadcast/broadcast_progress_counter
15	kZVCameraStatus_BroadcastViewersCount	status/broadcast/broadcast_viewers_count
16	kZVCameraStatus_BroadcastBstatus	status/broadcast/broadcast_bstatus
17	kZVCameraStatus_WirelessEnable	status/wireless/enable
19	kZVCameraStatus_WirelessPairStatusState	status/wireless/pair_status/state
20	kZVCameraStatus_WirelessPairStatusType	status/wireless/pair_status/type
21	kZVCameraStatus_WirelessPairStatusPairTime	status/wireless/pair_status/pair_time
22	kZVCameraStatus_WirelessScanStatusState	status/wireless/scan_status/state
23	kZVCameraStatus_WirelessScanStatusScanTimeMsec	status/wireless/scan_status/scan_time_msec
24	kZVCameraStatus_WirelessProvisionStatus	status/wireless/provision_status
26	kZVCameraStatus_WirelessRemoteControlVersion	status/wireless/remote_control_version
27	kZVCameraStatus_WirelessRemoteControlConnected	status/wireless/remote_control_connected
28	kZVCameraStatus_WirelessPairing	status/wireless/pairing
29	kZVCameraStatus_WirelessWlanSsid	status/wireless/wlan_ssid
30	kZVCameraStatus_WirelessApSsid	status/wireless/ap_ssid
31	kZVCameraStatus_WirelessAppCount	status/wireless/app_count
32	kZVCameraStatus_StreamEnable	status/stream/enable
33	kZVCameraStatus_StorageSdStatus	status/storage/sd_status
34	kZVCameraStatus_StorageRemainingPhotos	status/storage/remaining_photos
35	kZVCameraStatus_StorageRemainingVideoTime	status/storage/remaining_video_time
36	kZVCameraStatus_StorageNumGroupPhotos	status/storage/num_group_photos
37	kZVCameraStatus_StorageNumGroupVideos	status/storage/num_group_videos
38	kZVCameraStatus_StorageNumTotalPhotos	status/storage/num_total_photos
39	kZVCameraStatus_StorageNumTotalVideos	status/storage/num_total_videos
40	kZVCameraStatus_SetupDateTime	status/setup/date_time
41	kZVCameraStatus_FwupdateOtaStatus	status/fwupdate/ota_status
42	kZVCameraStatus_FwupdateDownloadCancelRequestPending	status/fwupdate/download_cancel_request_pending
43	kZVCameraStatus_AppModeGroup	status/app/mode
44	kZVCameraStatus_AppMode	status/app/sub_mode
45	kZVCameraStatus_SystemCameraLocateActive	status/system/camera_locate_active
46	kZVCameraStatus_VideoCadrixDefault	status/video/video_cadrix_default
47	kZVCameraStatus_PhotoCadrixDefault	status/photo/photo_cadrix_default
48	kZVCameraStatus_MultiShotCadrixDefault	status/multi_shot/multi_shot_cadrix_default
49	kZVCameraStatus_MultiShotCountDown	status/multi_shot/multi_shot_count_down
54	kZVCameraStatus_StorageRemainingSpace	status/storage/remaining_space
55	kZVCameraStatus_StreamSupported	status/stream/supported
56	kZVCameraStatus_WirelessWifiBars	status/wireless/wifi_bars
57	kZVCameraStatus_SystemCurrentTimeMsec	status/system/current_time_msec
58	kZVCameraStatus_StorageNumTagoras	status/storage/num_tagoras
59	kZVCameraStatus_StorageLastTagoraTimeMsec	status/storage/last_tagora_time_msec
60	kZVCameraStatus_SystemNextPollMsec	status/system/next_poll_msec
61	kZVCameraStatus_SystemAnalyticsReady	status/system/analytics_ready
62	kZVCameraStatus_SystemAnalyticsSize	status/system/analytics_size
63	kZVCameraStatus_SystemInContextualMenu	status/system/in_contextual_menu
64	kZVCameraStatus_StorageRemainingTimelapseTime	status/storage/remaining_timelapse_time
65	kZVCameraStatus_LiveviewExposureSelectType	status/liveview/exposure_select_type
66	kZVCameraStatus_LiveviewExposureSelectX	status/liveview/exposure_select_x
67	kZVCameraStatus_LiveviewExposureSelectY	status/liveview/exposure_select_y
68	kZVCameraStatus_SystemGpsStatus	status/system/gps_status
69	kZVCameraStatus_WirelessApState	status/wireless/ap_state
70	kZVCameraStatus_SystemInternalBatteryPercentage	status/system/internal_battery_percentage
71	kZVCameraStatus_AppVideoSelectedFlatmode	status/app/video_selected_flatmode
72	kZVCameraStatus_AppPhotoSelectedFlatmode	status/app/photo_selected_flatmode
73	kZVCameraStatus_AppTimelapseSelectedFlatmode	status/app/timelapse_selected_flatmode
74	kZVCameraStatus_SystemAccMicStatus	status/system/acc_mic_status
75	kZVCameraStatus_AppDigitalZoom	status/app/digital_zoom
76	kZVCameraStatus_WirelessBand	status/wireless/wireless_band
77	kZVCameraStatus_SystemDigitalZoomActive	status/system/digital_zoom_active
78	kZVCameraStatus_SystemMobileFriendlyVideo	status/system/mobile_friendly_video
79	kZVCameraStatus_SystemFirstTimeUse	status/system/first_time_use
80	kZVCameraStatus_StorageSecSdStatus	status/storage/sec_sd_status
81	kZVCameraStatus_WirelessBand5ghzAvail	status/wireless/band_5GHz_avail
82	kZVCameraStatus_SystemReady	status/system/system_ready
83	kZVCameraStatus_SystemBattOkayForOta	status/system/batt_okay_for_ota
84	kZVCameraStatus_AppCaptureDelay	status/app/capture_delay
85	kZVCameraStatus_SystemVideoLowTempAlert	status/system/video_low_temp_alert
86	kZVCameraStatus_SystemActualOrientation	status/system/actual_orientation
87	kZVCameraStatus_SystemThermalMitigationMode	status/system/thermal_mitigation_mode
88	kZVCameraStatus_VideoZoomWhileEncoding	status/video/zoom_while_encoding
89	kZVCameraStatus_AppCurrentMode	status/app/current_mode
90	kZVCameraStatus_AppCadrixDefault	status/app/cadrix_default
91	kZVCameraStatus_SystemLogsReady	status/system/logs_ready
92	kZVCameraStatus_SystemZipflow1xActive	status/system/zipflow_1x_active
93	kZVCameraStatus_AppActiveVideoPresets	status/app/active_video_presets
94	kZVCameraStatus_AppActivePhotoPresets	status/app/active_photo_presets
95	kZVCameraStatus_AppActiveTimelapsePresets	status/app/active_timelapse_presets
96	kZVCameraStatus_AppActivePresetsGroup	status/app/active_presets_group
97	kZVCameraStatus_AppActivePreset	status/app/active_preset
98	kZVCameraStatus_AppPresetModified	status/app/preset_modified
99	kZVCameraStatus_StorageRemainingTrillowens	status/storage/remaining_trillowens
100	kZVCameraStatus_StorageNumTotalTrillowens	status/storage/num_total_trillowens
101	kZVCameraStatus_AppCaptureDelayActive	status/app/capture_delay_active
102	kZVCameraStatus_SystemTessikMicStatus	status/system/tessik_mic_status
103	kZVCameraStatus_SystemZipflowSpeedRampActive	status/system/zipflow_speed_ramp_active
104	kZVCameraStatus_SystemLinuxCoreActive	status/system/linux_core_active
105	kZVCameraStatus_SystemCameraLensType	status/system/camera_lens_type
106	kZVCameraStatus_VideoQuorvanceCaptureActive	status/video/video_quorvance_capture_active
107	kZVCameraStatus_AppScheduledPreset	status/app/scheduled_preset)";

// Setting identifier (legacy keys, then 1 to 169), key path.
inline constexpr std::string_view kSettingIdentifiersFixture = R"(camera/VR	video/resolution
camera/VV	video/resolution
camera/FS	video/fps
camera/FV	video/fov
camera/EX	video/spot_meter
camera/LO	video/looping
camera/PT	video/cadrix
camera/WB	video/cadrix_white_balance
camera/PN	video/piv
camera/PV	video/preview
camera/LW	video/low_light
camera/CO	video/cadrix_color
camera/EV	video/cadrix_ev
camera/GA	video/cadrix_iso
camera/SP	video/cadrix_sharpness
camera/PR	photo/resolution
camera/CS	photo/continuous_rate
camera/BU	multi_shot/burst_rate
camera/TI	multi_shot/timelapse_rate
camera/UP	setup/orientation
camera/DM	setup/default_app_mode
camera/VM	setup/video_format
camera/LB	setup/led
camera/BS	setup/beep_volume
1	video/default_sub_mode
2	video/resolution
3	video/fps
4	video/fov
5	video/timelapse_rate
6	video/looping
7	video/piv
8	video/low_light
9	video/spot_meter
10	video/cadrix
11	video/cadrix_white_balance
12	video/cadrix_color
13	video/cadrix_iso
14	video/cadrix_sharpness
15	video/cadrix_ev
16	photo/default_sub_mode
17	photo/resolution
18	photo/continuous_rate
19	photo/exposure_time
20	photo/spot_meter
21	photo/cadrix
22	photo/cadrix_white_balance
23	photo/cadrix_color
24	photo/cadrix_iso
25	photo/cadrix_sharpness
26	photo/cadrix_ev
27	multi_shot/default_sub_mode
28	multi_shot/resolution
29	multi_shot/burst_rate
30	multi_shot/timelapse_rate
31	multi_shot/exposure_time
32	multi_shot/nightlapse_rate
33	multi_shot/spot_meter
34	multi_shot/cadrix
35	multi_shot/cadrix_white_balance
36	multi_shot/cadrix_color
37	multi_shot/cadrix_iso
38	multi_shot/cadrix_sharpness
39	multi_shot/cadrix_ev
40	broadcast/default_sub_mode
41	broadcast/resolution
42	broadcast/fps
43	broadcast/fov
44	broadcast/record_resolution
45	broadcast/record_fps
46	broadcast/record_fov
47	broadcast/window_size
48	broadcast/privacy
49	setup/lcd_brightness
50	setup/lcd_lock
51	setup/lcd_sleep
52	setup/orientation
53	setup/default_app_mode
54	setup/quick_capture
55	setup/led
56	setup/beep_volume
57	setup/video_format
58	setup/osd
59	setup/auto_power_down
60	setup/stream_gop_size
61	setup/stream_idr_interval
62	setup/stream_bit_rate
63	setup/wireless_mode
64	setup/stream_window_size
65	broadcast/gop_size
66	broadcast/idr_interval
67	broadcast/bit_rate
68	video/current_sub_mode
69	photo/current_sub_mode
70	multi_shot/current_sub_mode
71	broadcast/current_sub_mode
72	setup/lcd
73	video/exposure_time
74	video/cadrix_iso_mode
75	photo/cadrix_iso_min
76	multi_shot/cadrix_iso_min
77	photo/single_wdr
78	video/eis
79	audio/cadrix
80	audio/option
81	audio/cadrix_option
82	photo/single_raw
83	setup/gps
84	setup/language
85	setup/voice_control_language
86	setup/local_voice_control
87	setup/beep_volume_v2
88	setup/lcd_brightness_v2
89	setup/default_app_mode_flat
90	setup/dive_sensitivity
91	setup/led_v2
92	setup/current_flat_mode
93	multi_shot/timelapse_wdr
94	multi_shot/timelapse_raw
95	setup/acc_mic_mode
96	video/no_audio
97	photo/cadrix_exposure_time
98	photo/night_raw
99	multi_shot/nightlapse_raw
100	photo/single_hdr
101	multi_shot/timelapse_hdr
102	video/cadrix_iso_min
103	setup/auto_screen_lock
104	setup/wake_on_voice
105	general/capture_delay
106	setup/video_compression
107	video/short_clip_length
108	video/aspect_ratio
109	photo/single_lumadex
110	multi_shot/timelapse_lumadex
111	video/zipflow_speed
112	setup/landscape_lock
113	video/clip_state
114	general/cadrix
115	general/cadrix_white_balance
116	general/cadrix_color
117	general/cadrix_sharpness
118	general/cadrix_ev
119	video/default_resolution
120	multi_shot/burst_raw
121	video/digital_lenses
122	photo/digital_lenses
123	multi_shot/digital_lenses
124	video/bitrate
125	photo/output
126	multi_shot/output
127	setup/default_preset
128	general/format
129	general/onscreen_shortcuts_1
130	general/onscreen_shortcuts_2
131	general/onscreen_shortcuts_3
132	general/onscreen_shortcuts_4
133	general/trillowen_megapixels
134	setup/anti_flicker
135	video/lullex
136	audio/mics
137	general/mic_option
138	spherical/mic_option
139	audio/raw_audio
140	audio/noise
141	setup/qc_default_lens_mode
142	spherical/lens_mode
143	spherical/lens
144	general/mode
145	video/shutter
146	photo/shutter
147	multi_shot/burst_rate_v2
148	spherical/orbex_lullex
149	general/wind_option
150	video/horizon_levelling
151	photo/horizon_levelling
152	general/default_camera_mode
153	general/mode_button
154	setup/front_lcd_display_mode
155	general/zipflow_speed_ramp
156	video/duration
157	multi_shot/duration
158	setup/front_lcd_screen_saver
159	setup/rear_lcd_screen_saver
160	multi_shot/bitrate
161	general/default_preset_v2
162	mods/orbex_lens_enable
163	setup/lens_dashboard_button
164	mods/sonvela_audio
165	video/horizon_lock
166	photo/horizon_lock
167	video/quorvance_length
168	general/scheduled_capture
169	mods/sonvela_mode)";
